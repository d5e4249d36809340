// The registry layer: keys and named values kept in one SQLite file. Key paths are written
// with backslashes and found without regard to case, as the installer's callers expect; the
// default value of a key has the empty name. Results are the system error codes the callers
// log (0 success, 2 not found, 5 the file cannot be opened or written).
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct sqlite3;

namespace kvdsetup {

class Registry {
public:
    enum Hive { ClassesRoot = 0, CurrentUser = 1, LocalMachine = 2, Users = 3 };
    static constexpr int kSuccess = 0;
    static constexpr int kNotFound = 2;
    static constexpr int kAccessDenied = 5;

    explicit Registry(QString file);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    const QString& file() const { return file_; }

    int createKey(Hive hive, const QString& key);
    // kSuccess when the key exists, kNotFound when not, kAccessDenied without a registry.
    int openKey(Hive hive, const QString& key);
    // Creates the key (and its parents) when missing.
    int setValue(Hive hive, const QString& key, const QString& name, const QString& value);
    // The value, or the error code in `error`.
    std::optional<QString> value(Hive hive, const QString& key, const QString& name,
                                 int* error = nullptr);
    int deleteValue(Hive hive, const QString& key, const QString& name);
    // Removes the key with its values and every key below it.
    int deleteKey(Hive hive, const QString& key);
    // The names of the keys directly below `key`, in the order they were created.
    QStringList subKeys(Hive hive, const QString& key);
    // Whether the key holds no value and has no key below it.
    bool isEmptyKey(Hive hive, const QString& key);

private:
    bool ensureOpen(bool create);
    static QString normalized(const QString& key);

    QString file_;
    sqlite3* db_ = nullptr;
};

} // namespace kvdsetup
