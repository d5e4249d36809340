// The status monitor's pictures: the Status and Terminal page backgrounds (711 x 435, labels
// in Chinese as on the drive's own documentation) and the six 22 x 22 lamps. The positions
// match what the pages paint on top: lamps at (143, 117 + 24 k), values from x = 372, the
// fault code at (608, 142), the description at (42, 325), the terminal lamps at y = 320.
#include "Art.h"

#include <QPainter>
#include <QRadialGradient>

namespace kvd::art {
namespace {

const QColor kBoxFill(212, 208, 200);

struct LampColour {
    QColor light;
    QColor dark;
};
constexpr int kLampSize = 22;

const LampColour kRed{{255, 120, 110}, {200, 0, 0}};
const LampColour kOrange{{255, 210, 120}, {230, 120, 0}};
const LampColour kGreen{{150, 255, 140}, {0, 160, 20}};
const LampColour kRedDim{{170, 130, 128}, {110, 60, 58}};
const LampColour kOrangeDim{{180, 160, 125}, {120, 95, 55}};
const LampColour kGreenDim{{140, 165, 138}, {60, 95, 62}};

// A round lamp with a bezel, lit from the upper left, in a 22 x 22 square at (x, y).
void lamp(QPainter& p, double x, double y, const LampColour& c) {
    p.save();
    p.translate(x, y);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 70, 70));
    p.drawEllipse(QRectF(1, 1, 20, 20));
    QRadialGradient g(QPointF(8.5, 8.0), 10.5, QPointF(7.5, 7.0));
    g.setColorAt(0.0, c.light);
    g.setColorAt(1.0, c.dark);
    p.setBrush(g);
    p.drawEllipse(QRectF(3, 3, 16, 16));
    p.restore();
}

void box(QPainter& p, int left, int top, int right, int bottom) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(kBoxFill);
    p.drawRect(QRectF(left + 0.5, top + 0.5, right - left, bottom - top));
}

void text(QPainter& p, const QRectF& r, const QString& s, int flags, int px = 13,
          bool bold = false) {
    p.setFont(labelFont(px, bold));
    p.setPen(Qt::black);
    p.drawText(r, flags | Qt::TextSingleLine, s);
}

// A box title on the box's top edge, on a patch of the box's own colour.
void title(QPainter& p, int left, int top, const QString& s) {
    p.setFont(labelFont(13, true));
    const int w = p.fontMetrics().horizontalAdvance(s) + 10;
    p.fillRect(QRectF(left + 10, top - 8, w, 16), Qt::white);
    text(p, QRectF(left + 10, top - 9, w, 18), s, Qt::AlignCenter, 13, true);
}

void station(QPainter& p) {
    text(p, QRectF(200, 10, 52, 22), QStringLiteral("站号:"), Qt::AlignRight | Qt::AlignVCenter);
}

void drawStatusPage(QPainter& p) {
    p.fillRect(QRect(0, 0, 711, 435), Qt::white);
    station(p);

    // Status: six rows, a dim lamp beside each label.
    box(p, 27, 105, 178, 272);
    title(p, 27, 105, QStringLiteral("状态"));
    const QString rows[] = {QStringLiteral("准备"), QStringLiteral("故障"), QStringLiteral("停止"),
                            QStringLiteral("运行"), QStringLiteral("正转"), QStringLiteral("反转")};
    const LampColour* dims[] = {&kGreenDim, &kRedDim,   &kOrangeDim,
                                &kRedDim,   &kGreenDim, &kGreenDim};
    for (int k = 0; k < 6; ++k) {
        const int y = 117 + 24 * k;
        text(p, QRectF(45, y, 90, 22), rows[k], Qt::AlignLeft | Qt::AlignVCenter);
        lamp(p, 143, y, *dims[k]);
    }

    // Signals: label, value field from x = 372, unit.
    box(p, 205, 104, 466, 260);
    title(p, 205, 104, QStringLiteral("信号"));
    struct Row {
        int y;
        const char* label;
        const char* unit;
    };
    const Row signal[] = {{119, "设定频率", "Hz"},
                          {142, "输出频率", "Hz"},
                          {167, "输出电流", "A"},
                          {191, "输出电压", "V"},
                          {215, "直流电压", "V"}};
    for (const Row& r : signal) {
        const double mid = r.y + 8;
        text(p, QRectF(220, mid - 11, 130, 22), QString::fromUtf8(r.label),
             Qt::AlignLeft | Qt::AlignVCenter);
        p.setPen(QPen(QColor(150, 146, 140), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(366.5, mid - 10.5, 60, 21));
        text(p, QRectF(432, mid - 11, 30, 22), QString::fromUtf8(r.unit),
             Qt::AlignLeft | Qt::AlignVCenter);
    }

    // Current fault: lamp and code.
    box(p, 492, 104, 683, 203);
    title(p, 492, 104, QStringLiteral("当前故障代码"));
    lamp(p, 497, 117, kRedDim);
    text(p, QRectF(525, 139, 80, 22), QStringLiteral("故障代码:"),
         Qt::AlignLeft | Qt::AlignVCenter);
    p.setPen(QPen(QColor(150, 146, 140), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(602.5, 137.5, 70, 24));

    // Fault description: one line of text at (42, 325).
    box(p, 26, 316, 686, 346);
    title(p, 26, 316, QStringLiteral("故障描述"));
}

// One screw terminal of the top-row block, its label above.
void terminal(QPainter& p, double cx, const QString& label) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(235, 235, 235));
    p.drawRect(QRectF(cx - 13.5, 176.5, 27, 34));
    p.setBrush(QColor(190, 190, 190));
    p.drawEllipse(QPointF(cx, 197), 8, 8);
    p.drawLine(QPointF(cx - 5, 197), QPointF(cx + 5, 197));
    text(p, QRectF(cx - 15, 156, 30, 18), label, Qt::AlignCenter, 12, true);
}

void drawTerminalPage(QPainter& p) {
    p.fillRect(QRect(0, 0, 711, 435), Qt::white);
    station(p);
    text(p, QRectF(150, 110, 420, 24), QStringLiteral("上排用户端子"), Qt::AlignCenter, 15, true);

    // The block: RB, RA (relay), S1..S5 (inputs), COM (the inputs' common).
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(226.5, 150.5, 260, 66));
    const char* labels[] = {"RB", "RA", "S1", "S2", "S3", "S4", "S5", "COM"};
    const double centres[] = {246, 276, 316, 346, 376, 406, 436, 466};
    p.fillRect(QRectF(227, 151, 259, 22), QColor(245, 245, 245));
    for (int k = 0; k < 8; ++k)
        terminal(p, centres[k], QString::fromLatin1(labels[k]));
    text(p, QRectF(180, 222, 140, 18), QStringLiteral("继电器触点"), Qt::AlignCenter, 12);
    text(p, QRectF(180, 238, 140, 18), QStringLiteral("250VAC 1A / 30VDC 1A"), Qt::AlignCenter, 11);
    text(p, QRectF(420, 222, 100, 18), QStringLiteral("输入公共端"), Qt::AlignCenter, 12);

    // R1 in a frame of its own, S1..S5 in a frame labelled Status.
    text(p, QRectF(240, 288, 44, 18), QStringLiteral("R1"), Qt::AlignCenter, 12, true);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(kBoxFill);
    p.drawRect(QRectF(243.5, 312.5, 36, 37));
    lamp(p, 251, 320, kGreenDim);
    text(p, QRectF(300, 288, 150, 18), QStringLiteral("状态"), Qt::AlignCenter, 12, true);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(kBoxFill);
    p.drawRect(QRectF(297.5, 312.5, 164, 37));
    for (int k = 0; k < 5; ++k)
        lamp(p, 305 + 30 * k, 320, kGreenDim);
    for (int k = 0; k < 5; ++k)
        text(p, QRectF(300 + 30 * k, 352, 32, 16), QStringLiteral("S%1").arg(k + 1),
             Qt::AlignCenter, 11);
}

void lampRed(QPainter& p) {
    lamp(p, 0, 0, kRed);
}
void lampOrange(QPainter& p) {
    lamp(p, 0, 0, kOrange);
}
void lampGreen(QPainter& p) {
    lamp(p, 0, 0, kGreen);
}
void lampRedDim(QPainter& p) {
    lamp(p, 0, 0, kRedDim);
}
void lampOrangeDim(QPainter& p) {
    lamp(p, 0, 0, kOrangeDim);
}
void lampGreenDim(QPainter& p) {
    lamp(p, 0, 0, kGreenDim);
}

constexpr ArtDef kMonitorArt[] = {
    {61610, 711, 435, "status page", drawStatusPage},
    {61611, 711, 435, "terminal page", drawTerminalPage},
    {61612, kLampSize, kLampSize, "lamp red", lampRed},
    {61613, kLampSize, kLampSize, "lamp orange", lampOrange},
    {61614, kLampSize, kLampSize, "lamp green", lampGreen},
    {61615, kLampSize, kLampSize, "lamp red dim", lampRedDim},
    {61616, kLampSize, kLampSize, "lamp orange dim", lampOrangeDim},
    {61617, kLampSize, kLampSize, "lamp green dim", lampGreenDim},
};

} // namespace

std::span<const ArtDef> monitorArt() {
    return kMonitorArt;
}

} // namespace kvd::art
