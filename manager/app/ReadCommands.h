// The two commands that read a drive into the project: Read, and the read offered after
// connecting. They combine the group reads with the project document (its save question,
// initial values and the creation of a project for the drive's model).
#pragma once

#include "app/CQ770Doc.h"
#include "app/ProjectOps.h"
#include "params/TransferHost.h"

namespace kvd {

// Command 32788: dialog 172, the save question for a modified project, the drive's version,
// all groups, and on success the read values become the project's values (message 61575).
bool readCommand(TransferContext& context, CQ770Doc& doc);
// After a successful connection: offers to read (61582), asks the station (dialog 192),
// creates a project for the drive's model when none is open, and reads it as the Read
// command does, without the save question.
bool readAfterConnect(TransferContext& context, ProjectOps& projects);

} // namespace kvd
