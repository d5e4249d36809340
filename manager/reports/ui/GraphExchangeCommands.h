// Export and Import of the graph window: the format choice and the file dialogs around the
// graph exchange. The program installs one as the graph windows' exchange hook.
#pragma once

#include "monitor/ui/GraphWindow.h"

#include <QString>

#include <functional>

namespace kvd {

class GraphExchangeCommands : public GraphExchangeHook {
public:
    // `templatePath` finds "KVD GraphData.xlsx" when an export needs it (empty: missing).
    explicit GraphExchangeCommands(std::function<QString()> templatePath)
        : templatePath_(std::move(templatePath)) {}

    void exportGraph(QWidget* parent, const OscillographModel& model, Prompter& p) override;
    void importGraph(QWidget* parent, OscillographModel& model, Prompter& p) override;

    // The file work after the dialogs, for tests and scripts.
    bool exportTo(const OscillographModel& model, bool workbook, const QString& path, Prompter& p);

private:
    std::function<QString()> templatePath_;
};

} // namespace kvd
