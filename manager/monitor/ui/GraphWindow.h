// The graph window (dialog 102 "Graph"): tool bar, menu, the oscillograph and the band with
// the Max/Min panels. Opened modally by the main frame and modelessly by the control panel;
// createGraphWindow makes one for either.
#pragma once

#include "link/AppState.h"
#include "monitor/GraphSampler.h"
#include "monitor/OscillographModel.h"

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QTimer>

#include <memory>

class QAction;
class QFrame;
class QMenuBar;
class QToolBar;

namespace kvd {

class OscillographView;
class Prompter;

// Export and import of recorded curves live with the other exchange files, above this
// layer; the program installs them here at start-up.
class GraphExchangeHook {
public:
    virtual ~GraphExchangeHook() = default;
    virtual void exportGraph(QWidget* parent, const OscillographModel& model, Prompter& p) = 0;
    virtual void importGraph(QWidget* parent, OscillographModel& model, Prompter& p) = 0;
};
void setGraphExchangeHook(GraphExchangeHook* hook);
GraphExchangeHook* graphExchangeHook();

class GraphBand;

class GraphWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kBandHeight = 110;

    GraphWindow(AppState& state, Prompter& prompter, QWidget* parent = nullptr);
    ~GraphWindow() override;

    OscillographModel& model() { return model_; }
    OscillographView* view() const { return view_; }
    QToolBar* toolBar() const { return toolBar_; }
    QAction* action(int command) const { return actions_.value(command); }

    // Runs a tool bar, menu or pop-up command as if the user chose it.
    void runCommand(int command);
    void updateCommandStates();

    // The commands' work, without their dialogs.
    void start();
    void stop();
    void pauseKey(); // stops only the sampling
    void applySettings(int stationIndex, const ChannelSetting (&settings)[4]);
    void setTimePerDivision(int ms);
    // The client area as a picture, and saved to a file (BMP, or PNG by the name); 61503
    // when the file cannot be made.
    QImage picture();
    bool savePicture(const QString& path);
    // The window's timer 1: the band with the Max/Min panels.
    void bandTick();
    bool bandTimerRunning() const { return bandTimer_.isActive(); }
    int stationToPoll() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void buildMenuBar();
    void buildToolBar();
    QAction* ensureAction(int command);
    void layoutChildren();
    void chooseSettings();
    void chooseTime();
    void chooseSaveFile();

    AppState& state_;
    Prompter& prompter_;
    OscillographModel model_;
    std::unique_ptr<GraphSampler> sampler_;
    QHash<int, QAction*> actions_;
    QMenuBar* menuBar_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QFrame* lines_[2] = {};
    OscillographView* view_ = nullptr;
    GraphBand* band_ = nullptr;
    QTimer bandTimer_;
    QTimer commandStates_;
};

// A graph window for the opener to show modally (exec) or modelessly (show).
GraphWindow* createGraphWindow(AppState& state, Prompter& prompter, QWidget* parent);

} // namespace kvd
