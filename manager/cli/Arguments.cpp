/*
 * Splits a command line into options and operands in a single pass over the arguments. Options are
 * matched against a table of OptionSpec entries and stored under their long name, whether they
 * were given as "--name" or "-x". Switches get an empty value, and valued options take an inline
 * "=value" or the next argument. A repeated option keeps its last value. Parsing stops at the
 * first error; error_ then holds the message and the values and operands keep only what was
 * collected up to that point.
 */
#include "cli/Arguments.h"

namespace kvd::cli {

bool Arguments::parse(const QStringList& args, std::span<const OptionSpec> options) {
    // Earlier results are cleared so one Arguments object can be parsed again.
    values_.clear();
    operands_.clear();
    error_.clear();
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // A negative number is a value ("set 01-02 -5"); no option is named by a digit.
        const bool negativeNumber =
            arg.size() > 1 && arg[0] == u'-' && (arg[1].isDigit() || arg[1] == u'.');
        // After "--", every argument is an operand; before it, a lone "-", anything not starting
        // with a dash, and negative numbers are operands.
        if (optionsEnded || arg == QLatin1String("-") || !arg.startsWith(u'-') || negativeNumber) {
            operands_.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name;
        QString inlineValue;
        bool hasInline = false;
        const OptionSpec* entry = nullptr;
        // The value is split off at the first '=', so "--name=a=b" gives the name "name" and the
        // value "a=b".
        if (arg.startsWith(QLatin1String("--"))) {
            name = arg.mid(2);
            if (const qsizetype eq = name.indexOf(u'='); eq >= 0) {
                inlineValue = name.mid(eq + 1);
                name.truncate(eq);
                hasInline = true;
            }
            // The loop does not break, so if two specs share a name the later one wins.
            for (const OptionSpec& o : options)
                if (name == QLatin1String(o.name))
                    entry = &o;
        } else if (arg.size() == 2) {
            for (const OptionSpec& o : options)
                if (o.shortName != 0 && arg[1] == QLatin1Char(o.shortName))
                    entry = &o;
        }
        if (!entry) {
            error_ = QStringLiteral("unknown option %1").arg(arg);
            return false;
        }
        // Storing under the long name makes "-s 3" and "--station 3" indistinguishable to has()
        // and value().
        name = QLatin1String(entry->name);
        if (!entry->valueName) {
            if (hasInline) {
                error_ = QStringLiteral("--%1 takes no value").arg(name);
                return false;
            }
            values_.insert(name, QString());
            continue;
        }
        // The next argument is taken whatever it looks like, so "--port -x" gives port the value
        // "-x".
        if (!hasInline) {
            if (i + 1 >= args.size()) {
                error_ = QStringLiteral("--%1 needs a value (%2)").arg(name, entry->valueName);
                return false;
            }
            inlineValue = args[++i];
        }
        // QMap::insert replaces an earlier value, so "--baud 9600 --baud 4800" keeps 4800.
        values_.insert(name, inlineValue);
    }
    return true;
}

} // namespace kvd::cli
