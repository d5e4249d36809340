#include "monitor/ui/MonitorArt.h"

#include "core/ResourceLibrary.h"

#include <map>

namespace kvd {

const QPixmap& monitorPicture(int id) {
    // Windows paint them every 400 ms: decode each PNG once.
    static std::map<int, QPixmap> cache;
    auto it = cache.find(id);
    if (it == cache.end()) {
        QPixmap p;
        p.loadFromData(ResourceLibrary::instance().image(id), "PNG");
        it = cache.emplace(id, std::move(p)).first;
    }
    return it->second;
}

} // namespace kvd
