/*
 * Loads the resource shared library and serves its strings, menus, accelerators, toolbars, dialog
 * texts and images as Qt values. `load` tries a fixed list of paths, resolves seven entry points
 * into an `Api` table and keeps the first library whose entry points are all present and whose
 * interface version matches. Every accessor checks `api_` first and returns an empty result while
 * nothing is loaded, so `load` must succeed before any text appears. The process shares one
 * instance through `instance`. `formatPrintf` fills a string's printf fields for `format`.
 */
#include "core/ResourceLibrary.h"

#include "resources/kvdres.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QRegularExpression>

namespace kvd {

// Each pointer takes its type from the header's declaration by `decltype`, so the casts in `load`
// always match the declared signatures.
struct ResourceLibrary::Api {
    decltype(&kvdres_interface_version) version = nullptr;
    decltype(&kvdres_string) string = nullptr;
    decltype(&kvdres_menu) menu = nullptr;
    decltype(&kvdres_accelerators) accelerators = nullptr;
    decltype(&kvdres_toolbar) toolbar = nullptr;
    decltype(&kvdres_dialog) dialog = nullptr;
    decltype(&kvdres_image) image = nullptr;
};

ResourceLibrary::ResourceLibrary() = default;
ResourceLibrary::~ResourceLibrary() {
    unload();
}

ResourceLibrary& ResourceLibrary::instance() {
    // The function-local static is built on the first call; its destructor runs at exit and
    // unloads the library.
    static ResourceLibrary library;
    return library;
}

bool ResourceLibrary::load(const QString& programFolder) {
    // Unloading first means a failed `load` leaves `isLoaded` false rather than keeping an earlier
    // library.
    unload();
    // The program folder first, then the installed library folder beside the program's.
    // No search of the system's library path: a stray copy elsewhere must not be picked up.
    const QString base = QStringLiteral("KVD_ResDll");
    const QStringList candidates{
        QDir(programFolder).filePath(base),
        QDir(programFolder).filePath(QStringLiteral("../lib/kvd-manager/") + base),
        QDir(programFolder).filePath(QStringLiteral("../lib64/kvd-manager/") + base),
    };
    for (const QString& c : candidates) {
        // `cleanPath` folds the "../" parts, so `path()` later reports a plain path.
        auto lib = std::make_unique<QLibrary>(QDir::cleanPath(c));
        if (!lib->load())
            continue;
        auto api = std::make_unique<Api>();
        api->version =
            reinterpret_cast<decltype(api->version)>(lib->resolve("kvdres_interface_version"));
        api->string = reinterpret_cast<decltype(api->string)>(lib->resolve("kvdres_string"));
        api->menu = reinterpret_cast<decltype(api->menu)>(lib->resolve("kvdres_menu"));
        api->accelerators =
            reinterpret_cast<decltype(api->accelerators)>(lib->resolve("kvdres_accelerators"));
        api->toolbar = reinterpret_cast<decltype(api->toolbar)>(lib->resolve("kvdres_toolbar"));
        api->dialog = reinterpret_cast<decltype(api->dialog)>(lib->resolve("kvdres_dialog"));
        api->image = reinterpret_cast<decltype(api->image)>(lib->resolve("kvdres_image"));
        // The `||` chain short-circuits, so `version()` is called only after it resolved. A
        // library with another interface version, or one missing any entry point, is rejected.
        if (!api->version || api->version() != KVDRES_INTERFACE_VERSION || !api->string ||
            !api->menu || !api->accelerators || !api->toolbar || !api->dialog || !api->image) {
            // A rejected candidate is unloaded before the next path is tried.
            lib->unload();
            continue;
        }
        // Ownership passes to the members only once every check has passed.
        lib_ = std::move(lib);
        api_ = std::move(api);
        return true;
    }
    return false;
}

void ResourceLibrary::unload() {
    // The function table is cleared before the library is unloaded, so no pointer into unmapped
    // code stays reachable.
    api_.reset();
    if (lib_) {
        lib_->unload();
        lib_.reset();
    }
}

bool ResourceLibrary::isLoaded() const {
    return api_ != nullptr;
}

QString ResourceLibrary::path() const {
    return lib_ ? lib_->fileName() : QString();
}

QString ResourceLibrary::string(int id) const {
    // A negative id is rejected here because the unsigned cast below would turn -1 into a huge id.
    if (!api_ || id < 0)
        return {};
    const char* s = api_->string(static_cast<unsigned>(id));
    return s ? QString::fromUtf8(s) : QString();
}

QString ResourceLibrary::format(int id, const QStringList& args) const {
    return formatPrintf(string(id), args);
}

QList<MenuLine> ResourceLibrary::menu(int id) const {
    QList<MenuLine> out;
    const KvdMenuLine* lines = nullptr;
    // A count of -1 while unloaded, or any negative count from the library, makes the loop run
    // zero times, which yields an empty list.
    const int n = api_ ? api_->menu(static_cast<unsigned>(id), &lines) : -1;
    for (int i = 0; i < n; ++i)
        out.append({lines[i].depth, lines[i].id,
                    lines[i].text ? QString::fromUtf8(lines[i].text) : QString()});
    return out;
}

QList<QPair<QString, unsigned>> ResourceLibrary::accelerators(int id) const {
    QList<QPair<QString, unsigned>> out;
    const KvdAccel* a = nullptr;
    const int n = api_ ? api_->accelerators(static_cast<unsigned>(id), &a) : -1;
    for (int i = 0; i < n; ++i)
        out.append({QString::fromUtf8(a[i].keys), a[i].command});
    return out;
}

QList<unsigned> ResourceLibrary::toolBar(int id) const {
    QList<unsigned> out;
    const unsigned* c = nullptr;
    const int n = api_ ? api_->toolbar(static_cast<unsigned>(id), &c) : -1;
    for (int i = 0; i < n; ++i)
        out.append(c[i]);
    return out;
}

QList<QPair<unsigned, QString>> ResourceLibrary::dialogTexts(int id) const {
    QList<QPair<unsigned, QString>> out;
    const KvdDialogText* t = nullptr;
    const int n = api_ ? api_->dialog(static_cast<unsigned>(id), &t) : -1;
    for (int i = 0; i < n; ++i)
        out.append({t[i].control, QString::fromUtf8(t[i].text ? t[i].text : "")});
    return out;
}

QString ResourceLibrary::dialogText(int dialogId, unsigned control) const {
    // Each call rebuilds the whole list and returns the first entry with a matching control id.
    for (const auto& [c, text] : dialogTexts(dialogId))
        if (c == control)
            return text;
    return {};
}

QByteArray ResourceLibrary::image(int id) const {
    std::size_t size = 0;
    const unsigned char* data = api_ ? api_->image(static_cast<unsigned>(id), &size) : nullptr;
    // The `QByteArray` constructor copies the bytes, so the result does not depend on the
    // library's buffer.
    return data ? QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))
                : QByteArray();
}

// Flags, width and precision are applied, and length modifiers are matched and ignored. Arguments
// are strings that each conversion parses itself.
QString formatPrintf(const QString& pattern, const QStringList& args) {
    // %[flags][width][.precision]conversion; "%%" is a percent sign.
    static const QRegularExpression field(
        QStringLiteral("%([-+ 0#]*)(\\d*)(?:\\.(\\d+))?(?:hh|h|ll|l)?([diouxXfFeEgGcs%])"));
    QString out;
    qsizetype pos = 0;
    int next = 0;
    auto it = field.globalMatch(pattern);
    while (it.hasNext()) {
        const auto m = it.next();
        // This copies the literal text between the previous field and this one.
        out += pattern.mid(pos, m.capturedStart() - pos);
        pos = m.capturedEnd();
        const QChar conv = m.captured(4).at(0);
        if (conv == u'%') {
            out += u'%';
            continue;
        }
        // A field with no argument left gets an empty string. `next` still advances, so later
        // fields also get empty strings.
        const QString arg = next < args.size() ? args[next] : QString();
        ++next;
        const QString flags = m.captured(1);
        const int width = m.captured(2).toInt();
        // As in printf, '-' overrides '0'. For example, "%-05d" pads with spaces on the right.
        const QChar pad = flags.contains(u'0') && !flags.contains(u'-') ? u'0' : u' ';
        QString value;
        if (conv == u'd' || conv == u'i' || conv == u'u') {
            // Text that is not a number parses as 0, so "%d" with "abc" gives "0".
            value = QString::number(arg.trimmed().toLongLong());
        } else if (conv == u'x' || conv == u'X') {
            value = QString::number(arg.trimmed().toLongLong(), 16);
            if (conv == u'X')
                value = value.toUpper();
        } else if (conv == u'f' || conv == u'F' || conv == u'e' || conv == u'E' || conv == u'g' ||
                   conv == u'G') {
            // The default precision is 6, as in printf. For example, "%.3f" with "2.5" gives
            // "2.500" and "%f" gives "2.500000".
            const int prec = m.captured(3).isEmpty() ? 6 : m.captured(3).toInt();
            value = QString::number(arg.trimmed().toDouble(), conv.toLatin1(), prec);
        } else {
            // The remaining conversions ('s', 'c', 'o') insert the argument unchanged.
            value = arg;
        }
        // Width only pads and never truncates. For "%05d" with "-42", the sign stays first: "-" +
        // "42" padded to 4 gives "-0042".
        if (value.size() < width) {
            if (flags.contains(u'-'))
                value = value.leftJustified(width, u' ');
            else if (pad == u'0' && value.startsWith(u'-'))
                value = u'-' + value.mid(1).rightJustified(width - 1, u'0');
            else
                value = value.rightJustified(width, pad);
        }
        out += value;
    }
    // This appends the text after the last field, or the whole pattern when it has no fields.
    out += pattern.mid(pos);
    return out;
}

QString resText(int id) {
    // This returns an empty string while the library is not loaded.
    return ResourceLibrary::instance().string(id);
}

} // namespace kvd
