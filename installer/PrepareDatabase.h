// Completes the copied template package from GeneralInfo, the application files in the temp
// folder and the package sections of Setup.inf.
#pragma once

#include "GeneralInfo.h"
#include "InstallLog.h"
#include "PackageDatabase.h"
#include "SetupIni.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace kvdsetup {

// "name|name" below 13 characters, else "first7~last4|name", blanks removed from the short
// part ("Very long name.doc" gives "Verylon~.doc|Very long name.doc").
QString shortLongName(const QString& name);

class PackagePreparer {
public:
    // `tempFolder` ends with a separator; `copiedFolders` names the content folders the
    // install sequence copied there ("Data", "Manuals", ..., and "bin").
    PackagePreparer(const GeneralInfo& info, const SetupIni& setupInf, QString tempFolder,
                    QStringList copiedFolders, InstallLog& log);

    // Fills the package at `packagePath` and commits only when every part succeeded, then
    // stamps its package code. False when anything failed (the log says what).
    bool prepareDatabase(const QString& packagePath);
    // Writes PackageCode into the summary information (revision number, property 9).
    bool setPackageCode(const QString& packagePath);

    // The document types registered for [EXTENSIONS] ("Viewer.Document"), for the fix-up
    // after the installation.
    const QStringList& documentTypes() const { return documentTypes_; }

    // The content folders in the order their files reach the package.
    static const QStringList& fileFolderOrder();

private:
    struct CollectedFile {
        QString name;
        QString folder; // relative to the temp folder, "\" between pieces
        QString path;   // full path
        qint64 size = 0;
    };

    bool setGeneralData();
    bool setFileData();
    bool setShortcuts();
    bool setOleData();
    bool setUserActions();
    bool setExtensions();
    bool setIniFiles();

    bool insertFile(const CollectedFile& file, bool systemFolder);
    std::optional<QString> directoryChain(const QString& componentKey, const QString& path);
    bool applyDifferentDestination(const CollectedFile& file, const QString& componentKey,
                                   const QString& chainEnd);
    bool addProgramPair(const QString& component, const QString& directory, const QString& install,
                        const QString& uninstall);
    QString componentOfFile(const QString& fileName);
    QString directoryOfComponent(const QString& component);

    const GeneralInfo& info_;
    const SetupIni& ini_;
    QString tempFolder_;
    QStringList copiedFolders_;
    InstallLog& log_;
    PackageDatabase db_;

    int sequence_ = 0;
    bool sequenceStarted_ = false;
    unsigned shortcutCount_ = 0;
    unsigned iconCount_ = 0;
    unsigned extensionCount_ = 0;
    unsigned iniCount_ = 0;
    std::optional<int> installSequence_;
    std::optional<int> uninstallSequence_;
    QHash<QString, QString> sourceOfComponent_;
    QHash<QString, QStringList> chainOfComponent_;
    QStringList documentTypes_;
};

} // namespace kvdsetup
