// What the list view needs of the main frame's project tree: a new parameter set shows other
// groups there.
#pragma once

namespace kvd {

class ProjectTreeHost {
public:
    virtual ~ProjectTreeHost() = default;
    virtual void rebuildProjectTree() = 0;
};

} // namespace kvd
