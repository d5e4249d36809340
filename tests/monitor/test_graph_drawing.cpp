// The oscillograph's drawing checked at a few pixels, and the picture files.
#include "monitor/GraphPicture.h"
#include "monitor/OscillographPainter.h"
#include "resources/StringIds.h"
#include "support/GuiTestApp.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

using namespace kvd;

namespace {

// Renders the oscillograph with paintOscillograph into a 640 by 320 image and checks chosen pixels
// against the rectangles of an OscillographGeometry built for the same size, then checks the BMP
// bytes and the picture files. The fixture's model starts empty for each test; record fills curve
// 0 with a flat line, render paints the model with an optional overlay, and rowsOf reports which
// rows of one plot column carry a given pen colour. Pixel positions in the tests are all taken
// from g, so they follow the geometry rather than fixed numbers.
const QSize kSize(640, 320);

class GraphDrawingTest : public ::testing::Test {
public:
    // The GUI test application is started once for the whole suite, before any test paints.
    static void SetUpTestSuite() { ASSERT_TRUE(kvdtest::startGuiTestApp()); }

    // The overlay defaults to empty, which gives the plain picture with no cursor line and no
    // highlighted arrow.
    QImage render(const OscillographOverlay& overlay = {}) {
        QImage image(kSize, QImage::Format_RGB32);
        QPainter p(&image);
        paintOscillograph(p, kSize, model, overlay);
        return image;
    }
    // Readings of a constant real value for curve 0, every 0.1 s for `seconds`.
    void record(double value, double seconds) {
        // Starting the recording first empties whatever an earlier case left, so each call leaves
        // exactly one flat line in the model.
        model.startRecording(QTime(12, 0));
        // 12:00 is 43200 seconds of the day, the same base the thinning test uses directly.
        const double t0 = secondsOfDay(QTime(12, 0));
        // The bound is inclusive, so 10 seconds gives 101 readings and 5 seconds gives 51, the
        // count the No display test asserts.
        for (int k = 0; k <= seconds * 10; ++k) {
            // Only curve 0 gets a value; the other three curves take whatever a default
            // GraphReading holds.
            std::array<GraphReading, 4> r;
            r[0].value = value;
            // noteReadings feeds the latest value and the minimum and maximum, and plotReadings
            // appends the stored sample; both are given the same time and readings.
            model.noteReadings(t0 + k / 10.0, r);
            model.plotReadings(t0 + k / 10.0, r);
        }
    }
    // The curve pixels in a column of the plot.
    std::vector<int> rowsOf(const QImage& image, int x, QColor colour) {
        std::vector<int> rows;
        // The scan runs from plot.top to one row above plot.bottom and matches colours exactly, so
        // a blended pixel next to the curve is not counted.
        for (int y = g.plot.top; y < g.plot.bottom; ++y)
            if (image.pixelColor(x, y) == colour)
                rows.push_back(y);
        return rows;
    }

    OscillographModel model;
    // Built from kSize, the size render paints at, so its coordinates index the rendered image
    // directly.
    OscillographGeometry g{kSize};
};

} // namespace

TEST_F(GraphDrawingTest, FramesAndGrid) {
    const QImage image = render();
    // Pixel (1, 1) lies outside both frames and shows the window background.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(0, 0, 51));
    // The inner frame is white on its left edge and grey on its right, and the plot frame the
    // other way round, so the two frames are shaded oppositely.
    EXPECT_EQ(image.pixelColor(g.inner.left, g.inner.top + 10), Qt::white);
    EXPECT_EQ(image.pixelColor(g.inner.right - 1, g.inner.top + 10), QColor(85, 85, 85));
    EXPECT_EQ(image.pixelColor(g.plot.left, g.plot.top + 10), QColor(85, 85, 85));
    EXPECT_EQ(image.pixelColor(g.plot.right - 1, g.plot.top + 10), Qt::white);
    const QColor grid(192, 192, 192);
    // One grid division is a quarter of the plot height; the horizontal line checked here is the
    // lowest of them.
    const int quarter = g.plot.height() / 4;
    EXPECT_EQ(image.pixelColor(g.plot.left + 30, g.plot.bottom - quarter), grid);
    EXPECT_EQ(image.pixelColor(g.plot.left + g.plot.width() / 2, g.plot.top + 40), grid);
    // The row just above the grid line is the black plot background, so the line is one pixel
    // thick.
    EXPECT_EQ(image.pixelColor(g.plot.left + 30, g.plot.bottom - quarter - 1), Qt::black);
    // Grid lines stop 2 pixels inside the plot.
    EXPECT_EQ(image.pixelColor(g.plot.left + 1, g.plot.bottom - quarter), Qt::black);
}

TEST_F(GraphDrawingTest, RangeEndsAreDrawnThreePixelsInside) {
    // The range is 0.00 to 10.00, so 10 must land at the top, 0 at the bottom and 5 half a plot
    // height above the zero line.
    model.setChannel(0, resText(ids::ChannelOutputFrequency), "10.00", "0.00");
    const QColor yellow = kCurvePens[0];
    struct Case {
        double value;
        int row;
    };
    const Case cases[] = {
        {10.0, g.plot.top + 3}, {0.0, g.plot.bottom - 3}, {5.0, g.zeroLine - g.plot.height() / 2}};
    for (const Case& c : cases) {
        // record restarts the recording, so each image holds only this case's flat line; column
        // plot.left + 20 lies on it.
        record(c.value, 10);
        const QImage image = render();
        // The column must hold exactly one yellow pixel, at the expected row, and the value is
        // printed when it does not.
        EXPECT_EQ(rowsOf(image, g.plot.left + 20, yellow), std::vector<int>{c.row}) << c.value;
    }
}

TEST_F(GraphDrawingTest, NoDisplayCurvesRecordButDrawNothing) {
    record(0, 5); // default settings: every curve "No display"
    // 0 to 5 s in 0.1 s steps is 51 samples, kept although the curve is off.
    ASSERT_EQ(model.curves[0].times.size(), 51u);
    EXPECT_EQ(model.curves[0].latest, 0); // the value boxes show 0.00
    const QImage image = render();
    for (const QColor& pen : kCurvePens)
        for (int x = g.clip.left; x < g.clip.right; x += 7)
            EXPECT_TRUE(rowsOf(image, x, pen).empty()) << x;
}

TEST_F(GraphDrawingTest, CursorLineAndNearestSample) {
    model.setChannel(0, resText(ids::ChannelOutputFrequency), "10.00", "0.00");
    record(5.0, 60);
    const int x = g.plot.left + g.plot.width() / 3;
    // The overlay puts the mouse one third of the way across the plot, 20 rows below its top, with
    // no arrow highlighted.
    const QImage image = render({QPoint(x, g.plot.top + 20), ZoomArrow::None});
    // The cursor line is vertical: it shows above the mouse row, at plot.top + 10.
    EXPECT_EQ(image.pixelColor(x, g.plot.top + 10), Qt::white);

    // Samples at x 0, 10, 20 …: a tie between two goes to the right one.
    GraphCurve c;
    for (int k = 0; k < 5; ++k) {
        c.times.push_back(k * 1.0);
        c.values.push_back(0);
    }
    // Width 117 leaves a plot 40 pixels wide; with a 4 s window that is 10 pixels a second, so
    // sample k sits at left + 10k.
    const OscillographGeometry wide(QSize(3 + 50 + 40 + 20 + 4, 200)); // plot 40 wide
    const double window = 4.0;                                         // seconds
    const int left = wide.plot.left;
    struct Case {
        int x;
        std::size_t sample;
    };
    const Case cases[] = {{left, 0},      {left + 4, 0},  {left + 5, 1},  {left + 6, 1},
                          {left + 10, 1}, {left + 40, 4}, {left + 90, 4}, {left - 9, 0}};
    for (const Case& k : cases)
        EXPECT_EQ(sampleUnderX(c, wide, window, k.x), k.sample) << k.x - left;
}

TEST_F(GraphDrawingTest, ZoomArrowsTurnGreenUnderTheMouse) {
    const QImage plain = render();
    const QImage hovered = render({std::nullopt, ZoomArrow::Left});
    // Four pixels right of the arrow's first point is inside the left arrow, as the arrowAt check
    // below confirms.
    const QPoint tip = g.leftArrow[0] + QPoint(4, 0);
    EXPECT_EQ(plain.pixelColor(tip), QColor(192, 192, 192));
    EXPECT_EQ(hovered.pixelColor(tip), QColor(0, 255, 0));
    EXPECT_EQ(g.arrowAt(tip), ZoomArrow::Left);
    EXPECT_EQ(g.arrowAt(g.rightArrow[0] - QPoint(3, 0)), ZoomArrow::Right);
    // A point inside the plot near its top left corner hits neither arrow.
    EXPECT_EQ(g.arrowAt(QPoint(g.plot.left + 5, g.plot.top + 5)), ZoomArrow::None);
}

TEST_F(GraphDrawingTest, BmpHeaderAndRowsBottomFirst) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(1, 2, 3));
    image.setPixelColor(0, 1, QColor(10, 20, 30)); // bottom row, first pixel
    // 3 by 2 pixels at 4 bytes each give 24 bytes of pixels after the 54-byte header, 78 bytes in
    // all.
    const QByteArray b = bmp32Bytes(image);
    // Reads four bytes at an offset as a little-endian unsigned 32-bit number, the byte order of
    // BMP header fields.
    const auto u32 = [&b](int at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
    };
    ASSERT_EQ(b.size(), 54 + 24);
    EXPECT_EQ(b.left(2), "BM");
    EXPECT_EQ(u32(2), 78u);  // file size
    EXPECT_EQ(u32(10), 54u); // pixel offset
    // 40 is the size of the info header, followed by width 3 and a positive height 2, which means
    // rows are stored bottom first.
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 3u);
    EXPECT_EQ(u32(22), 2u);
    // Planes and bits per pixel are two 16-bit fields read here as one word: 1 in the low half, 32
    // in the high half.
    EXPECT_EQ(u32(26), 1u | 32u << 16); // planes, bits
    EXPECT_EQ(u32(30), 0u);             // no compression
    // The image size field: 2 rows of 3 pixels at 4 bytes each is 24.
    EXPECT_EQ(u32(34), 24u);
    // The remaining four info header fields, from offset 38 to 53, must all be zero.
    for (int at = 38; at < 54; at += 4)
        EXPECT_EQ(u32(at), 0u) << at;
    // The first pixel in the file is the bottom row's first pixel, the one set to 10, 20, 30.
    EXPECT_EQ(b.mid(54, 4), QByteArray("\x1e\x14\x0a\x00", 4)); // blue, green, red, 0
    // Each row is 3 pixels of 4 bytes, so the top row starts 12 bytes later and holds the fill
    // colour.
    EXPECT_EQ(b.mid(54 + 12, 4), QByteArray("\x03\x02\x01\x00", 4));
}

TEST_F(GraphDrawingTest, PictureFiles) {
    QTemporaryDir dir;
    const QImage image = render();
    // A name ending in .bin is written with the BMP layout, checked by its size below.
    const QString bmp = dir.filePath("graph.bin");
    // The upper-case .PNG name must give a file that QImage reads back with exactly the rendered
    // pixels.
    const QString png = dir.filePath("graph.PNG");
    ASSERT_TRUE(saveGraphPicture(image, bmp));
    ASSERT_TRUE(saveGraphPicture(image, png));
    QFile f(bmp);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // 54 header bytes plus 640 times 320 pixels at 4 bytes each is 819 254 bytes.
    EXPECT_EQ(f.size(), 54 + kSize.width() * kSize.height() * 4);
    EXPECT_EQ(QImage(png).convertToFormat(QImage::Format_RGB32), image);
    // Saving into a folder that does not exist returns false instead of creating it.
    EXPECT_FALSE(saveGraphPicture(image, dir.filePath("no/such/folder/graph.bmp")));
}

TEST_F(GraphDrawingTest, ThinnedCurvesDrawTheSamePixels) {
    // 12 000 noisy samples in a 20-minute window: some twenty a pixel column.
    model.setChannel(0, resText(ids::ChannelOutputFrequency), "100.00", "0.00");
    // 300 000 ms per division over four divisions is 20 minutes, the 1200 s that 12 000 samples
    // 0.1 s apart cover.
    model.timePerDivision = 300000;
    model.startRecording(QTime(12, 0));
    std::uint32_t seed = 7;
    for (int k = 0; k <= 12000; ++k) {
        // A fixed seed makes the noise repeat on every run.
        seed = seed * 1664525u + 1013904223u;
        std::array<GraphReading, 4> r;
        // The top 8 bits of the seed divided by 25 give 0 to 10.2, so the noise is about plus or
        // minus 5 around a sine between 10 and 90, inside the 0 to 100 range.
        r[0].value = 50 + 40 * std::sin(k / 300.0) + (seed >> 24) / 25.0 - 5;
        // Only plotReadings is called: the test needs the stored points, not the minimum and
        // maximum.
        model.plotReadings(43200 + k / 10.0, r);
    }
    const GraphCurve& c = model.curves[0];
    std::vector<QPoint> thinned;
    curvePoints(c, g, model.windowSeconds(), thinned);
    std::vector<QPoint> all;
    // The unthinned points map every stored sample through the same xOf and yOf, with the first
    // time as the left edge.
    for (std::size_t k = 0; k < c.times.size(); ++k)
        all.emplace_back(g.xOf(c.times[k], c.times.front(), model.windowSeconds()),
                         g.yOf(c.values[k]));
    // Thinning must keep fewer than a quarter of the points, or the pixel comparison below would
    // prove nothing.
    ASSERT_LT(thinned.size() * 4, all.size());
    const auto draw = [this](const std::vector<QPoint>& points) {
        QImage image(kSize, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        p.setClipRect(g.clip.toQRect());
        // A pen of width 0 is a cosmetic one-pixel pen, and both images use the same clip, so any
        // difference comes from the points alone.
        p.setPen(QPen(kCurvePens[0], 0));
        drawCurve(p, points);
        return image;
    };
    // Equal images mean the thinned list lights exactly the pixels the full list lights.
    EXPECT_EQ(draw(thinned), draw(all));
}
