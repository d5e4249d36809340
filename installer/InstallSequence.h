// The install sequence: rights and files checked, the archive unpacked into the temp folder,
// the licence, the earlier installation removed, the driver offer, the content folders, the
// prerequisites, the package completed and installed, the tasks after it, and one common end
// that always removes the temp folder. It talks to the user only through InstallUi, so the
// windows show it and tests script it.
#pragma once

#include "GeneralInfo.h"
#include "InstallEngine.h"
#include "InstallLog.h"
#include "Registry.h"
#include "SystemLocations.h"
#include "WindowsVersion.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kvdsetup {

// The one way the sequence reaches the user.
class InstallUi {
public:
    enum class Icon { None, Warning, Error };
    virtual ~InstallUi() = default;
    // The progress window's step: the bar runs once and the status line shows `text`.
    virtual void showStep(const QString& text) = 0;
    virtual void setWindowShown(bool shown) = 0;
    virtual void message(const QString& text, const QString& title, Icon icon) = 0;
    // Yes/No; true for Yes.
    virtual bool askYesNo(const QString& text, const QString& title) = 0;
    // The licence window; true only for "I accept".
    virtual bool acceptLicence(const QString& text) = 0;
};

// For scripts: the licence counts as accepted and every question as answered Yes; messages
// go to standard error instead of a box. Steps and the window go to `inner`.
class UnattendedUi : public InstallUi {
public:
    explicit UnattendedUi(InstallUi* inner = nullptr) : inner_(inner) {}
    void showStep(const QString& text) override;
    void setWindowShown(bool shown) override;
    void message(const QString& text, const QString& title, Icon icon) override;
    bool askYesNo(const QString&, const QString&) override { return true; }
    bool acceptLicence(const QString&) override { return true; }

private:
    InstallUi* inner_;
};

struct InstallSetup {
    QString setupFolder; // the folder of the program, ending with "/"
    QString commandLine; // the process's command line
    QString tempBase;    // the user's private temporary folder; empty: found at run time
    bool administrator = false;
    bool unattended = false;
    VersionSource* versionSource = nullptr; // the host's when null
    SystemLocations locations;
    int programTimeoutMs = 600000; // drivers and prerequisite packages

    // The program's own: folder of the executable, rights by effective user id (or a scratch
    // root of the user's own), KVD_SETUP_UNATTENDED, locations from KVD_SETUP_ROOT.
    static InstallSetup fromProcess(const QString& programFolder, const QStringList& arguments);
};

class InstallSequence {
public:
    enum Status { Completed = 5, Failed = 6, Cancelled = 7 };

    InstallSequence(InstallSetup setup, InstallUi& ui, InstallLog& log);
    ~InstallSequence();

    // The twenty steps; 0, or the failing code of the main installation.
    unsigned runInstall();

    int installStatus() const { return status_; }
    const GeneralInfo& info() const { return info_; }
    const QString& tempFolder() const { return tempFolder_; }
    InstallEngine& engine() { return *engine_; }
    Registry& registry() { return *registry_; }
    // Lets a test cancel the installation as a user would.
    void setCancelCheck(std::function<bool()> cancelled) { cancelled_ = std::move(cancelled); }

    // The error box's text for a failing result.
    static QString errorBoxText(const QString& installErrorMessage, unsigned code);
    // The temp folder's fixed name below the user's temporary folder.
    static QString tempFolderName() { return QStringLiteral("1.tmp"); }
    // The licence text shown: at most this many bytes of bin/licence.txt.
    static constexpr qint64 kLicenceBytes = 51200;
    // The content folders copied from the setup folder, in order.
    static const QStringList& contentFolders();

private:
    bool checkInstallFiles();
    bool unpackZipFile();
    bool licenceAccepted();
    bool checkInstalledProducts();
    void offerDriver();
    bool copyContentFolders();
    bool copyFolder(const QString& from, const QString& to);
    bool removeContents(const QString& folder);
    void commonEnd();

    InstallSetup setup_;
    InstallUi& ui_;
    InstallLog& log_;
    GeneralInfo info_;
    WindowsVersion version_;
    std::unique_ptr<Registry> registry_;
    std::unique_ptr<InstallEngine> engine_;
    QString tempFolder_;
    QString packagePath_;
    QStringList copiedFolders_;
    bool previousInstalled_ = false;
    QString previousPackage_;
    int status_ = Completed;
    std::function<bool()> cancelled_;
};

} // namespace kvdsetup
