/*
 * Holds the manager's parameter groups and channel settings, loads and saves project files, and
 * applies the initial parameter values. The constructor loads the parameter data and region
 * defaults and resets every channel. OnNewDocument and OnOpenDocument then apply the initial
 * values, with valuesFromFile_ deciding whether they also reach the edit values. Saving turns the
 * groups and channels into bytes through project::writeProject and writes them with QSaveFile.
 * OnFileSave, OnFileSaveAs and SaveModified choose the path and update the host's title, status
 * and recent files.
 */
#include "app/CQ770Doc.h"

#include "app/DataFolder.h"
#include "app/ProjectFile.h"
#include "params/Catalogue.h"
#include "params/DataFiles.h"
#include "params/ModelTable.h"
#include "resources/StringIds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <utility>

namespace kvd {

namespace {

std::filesystem::path localPath(const QString& path) {
    // encodeName gives the path in the file system's local 8-bit encoding for std::filesystem.
    return QFile::encodeName(path).toStdString();
}

QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

// Writes a temporary file beside `path` and renames it over `path` only once it is complete,
// so a failed write leaves the previous file as it was.
bool replaceFile(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    // A read-only project stays as it is, as it would if written in place.
    if (info.exists() && (!info.isFile() || !info.isWritable()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false; // the temporary file goes with `file`
    return file.commit();
}

} // namespace

ChannelSetting defaultChannelSetting(const QString& noDisplayText) {
    // A fresh channel has index 0, the "no display" text as its name, an upper limit of "10.00"
    // and a lower limit of "0.00".
    return {0, noDisplayText, QStringLiteral("10.00"), QStringLiteral("0.00")};
}

FileFilter projectFileFilter() {
    const QString pattern = QStringLiteral("*.") + QLatin1String(kProjectSuffix);
    return {ids::ProjectFileFilter, {pattern, pattern}, QLatin1String(kProjectSuffix)};
}

QString withProjectSuffix(const QString& path) {
    const QFileInfo info(path);
    // Examples: "proj" becomes "proj.<suffix>", "proj." gets the suffix without a second dot, and
    // "a.txt" or a path ending in "/" stays unchanged.
    if (info.fileName().isEmpty() || !info.suffix().isEmpty())
        return path;
    return path + (path.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) +
           QLatin1String(kProjectSuffix);
}

CQ770Doc::CQ770Doc(AppState& state, Prompter& prompter, DocumentHost& host, FileChooser& files)
    : state_(state), prompter_(prompter), host_(host), files_(files) {
    // The items come with their modified marks cleared.
    if (auto groups = loadParamData(localPath(dataFilePath(kParamDataFileName))))
        groups_ = std::move(*groups);
    applyRegionDefaults(groups_, state_.frequencyRegion, state_.driveModelCode);
    const ChannelSetting channel = defaultChannelSetting(host_.resourceText(ids::ChannelNoDisplay));
    for (ChannelSetting& c : state_.channels)
        c = channel;
    // Until a project file is read, the initial values set the edit values as well.
    valuesFromFile_ = true;
}

QString CQ770Doc::dataFilePath(std::string_view name) const {
    const QString file = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    const QString found = findDataFile(state_.programFolder, file);
    // When no data file is found, the path below the program folder is still returned, so the
    // later load fails there and reports the missing file.
    return found.isEmpty() ? QDir(state_.programFolder).filePath(file) : found;
}

bool CQ770Doc::OnNewDocument() {
    modified_ = false;
    // A missing initial-parameter file is reported; the project opens anyway.
    ApplyInitialValues();
    host_.showStatus(PaneFileName, host_.resourceText(ids::NewProject));
    host_.showStatus(PaneModel, state_.modelName);
    return true;
}

bool CQ770Doc::OnOpenDocument(const QString& path) {
    // Projects cannot be opened while automatic update is on.
    if (state_.autoUpdateOn) {
        prompter_.message(ids::AutoUpdateBlocksProject);
        return false;
    }
    const QString shown = QDir::toNativeSeparators(path);
    const std::optional<std::string> bytes = project::readProjectBytes(localPath(path));
    if (!bytes) {
        prompter_.message(ids::ProjectCannotOpen, {shown});
        return false;
    }
    project::ReadProblem problem;
    if (!SerializeLoad(*bytes, &problem)) {
        // The read problem separates a file that is no project from a damaged one, which is
        // reported with the byte offset where reading stopped.
        if (problem.notProject)
            prompter_.message(ids::ProjectNotAProject, {shown});
        else
            prompter_.message(ids::ProjectDamaged, {shown, QString::number(problem.offset)});
        return false;
    }
    // The file has supplied the edit values: the initial values set factory values only, now
    // and after later reads. Turning the flag back on would let the next read of all groups
    // overwrite the drive's motor values with the model's defaults.
    ApplyInitialValues();
    modified_ = false;
    state_.projectPath = path;
    host_.showStatus(PaneFileName, fileNameOf(path));
    host_.showStatus(PaneModel, state_.modelName);
    host_.rebuildProjectTree();
    return true;
}

bool CQ770Doc::SerializeLoad(std::string_view bytes, project::ReadProblem* problem) {
    const auto data = project::readProject(bytes, nullptr, problem);
    if (!data)
        return false;
    // This is cleared only after a successful parse, so a failed open keeps the current values and
    // the flag.
    valuesFromFile_ = false;
    state_.modelName = QString::fromStdString(data->model);
    // The current code is passed as the fallback for a model name that modelCode does not
    // recognise.
    state_.driveModelCode = modelCode(data->model, state_.driveModelCode);
    // Items the file does not list keep the values construction gave them.
    for (std::size_t g = 0; g < data->groups.size() && g < groups_.size(); ++g) {
        auto& items = groups_[g].items;
        const auto& values = data->groups[g];
        for (std::size_t i = 0; i < values.size() && i < items.size(); ++i)
            items[i].editValue = values[i];
    }
    // A file without channel records leaves the current channels untouched.
    if (data->channels) {
        for (int c = 0; c < project::kChannelCount; ++c) {
            const project::ChannelRecord& r = (*data->channels)[static_cast<std::size_t>(c)];
            state_.channels[c] = {r.index, QString::fromStdString(r.name),
                                  QString::fromStdString(r.upper), QString::fromStdString(r.lower)};
        }
    }
    return true;
}

std::optional<QByteArray> CQ770Doc::SerializeStore(std::string* error) const {
    // Every group and all kChannelCount channels are written, whatever the file they were read
    // from held.
    project::ProjectData data;
    data.model = state_.modelName.toStdString();
    for (const ParamGroup& g : groups_) {
        std::vector<std::string> values;
        for (const ParamItem& it : g.items)
            values.push_back(it.editValue);
        data.groups.push_back(std::move(values));
    }
    std::array<project::ChannelRecord, project::kChannelCount> channels;
    for (int c = 0; c < project::kChannelCount; ++c) {
        const ChannelSetting& s = state_.channels[c];
        channels[static_cast<std::size_t>(c)] = {s.index, s.name.toStdString(),
                                                 s.upper.toStdString(), s.lower.toStdString()};
    }
    data.channels = channels;
    const auto bytes = project::writeProject(data, error);
    if (!bytes)
        return std::nullopt;
    return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

bool CQ770Doc::OnSaveDocument(const QString& path) {
    const auto bytes = SerializeStore();
    // A failed serialization and a failed write get the same message, and modified_ stays set.
    if (!bytes || !replaceFile(path, *bytes)) {
        prompter_.message(ids::SaveFailure);
        return false;
    }
    modified_ = false;
    return true;
}

bool CQ770Doc::ApplyInitialValues() {
    auto rows = loadInitialParams(localPath(dataFilePath(kInitialParamFileName)));
    if (!rows) {
        prompter_.message(ids::InitialParamFileMissing);
        return false;
    }
    initialRows_ = std::move(*rows);
    applyInitialValues(groups_, initialRows_, state_.driveModelCode, valuesFromFile_);
    return true;
}

QString CQ770Doc::askSavePath() {
    const QString path = files_.savePath(state_.projectPath, projectFileFilter());
    // An empty path means the chooser was cancelled, and it is passed on so that callers stop.
    return path.isEmpty() ? path : withProjectSuffix(path);
}

bool CQ770Doc::saveAt(const QString& path) {
    if (!OnSaveDocument(path)) {
        // The next Save asks for a path.
        state_.projectPath.clear();
        return false;
    }
    state_.projectPath = path;
    // The recent list, title and status change only after the file has been written.
    host_.addRecentFile(path);
    host_.setProjectTitle(fileNameOf(path));
    host_.showStatus(PaneFileName, fileNameOf(path));
    return true;
}

bool CQ770Doc::OnFileSave() {
    QString path = state_.projectPath;
    // The first save of a new project asks for a path.
    if (path.isEmpty())
        path = askSavePath();
    return !path.isEmpty() && saveAt(path);
}

bool CQ770Doc::OnFileSaveAs() {
    const QString path = askSavePath();
    return !path.isEmpty() && saveAt(path);
}

bool CQ770Doc::SaveModified(Icon icon) {
    if (!modified_)
        return true;
    // Cancel, or any other answer, returns false so that the caller keeps the project open.
    switch (prompter_.ask(ids::SaveModifiedQuestion, Buttons::YesNoCancel, {}, icon)) {
    case Answer::Yes:
        // A project whose save failed is not left: its changes would be lost.
        return OnFileSave();
    case Answer::No:
        return true;
    default:
        return false;
    }
}

} // namespace kvd
