#pragma once
// Turns the events of a format-and-wipe and the single button writes of the wipe
// display into what the main window's toolbar shows. Pure: the window applies the state.
namespace oblivo {

struct ToolbarState {
    bool startVisible = true;   // "  Wipe Disk   "
    bool startEnabled = true;
    bool stopVisible = false;   // "Stop"
    bool verifyEnabled = true;  // "View Data"
    bool refreshEnabled = true; // "Refresh"
    bool optionsEnabled = true; // "Settings"
    bool operator==(const ToolbarState &) const = default;
};

class ToolbarAdapter {
public:
    // A format-and-wipe begins: "Stop" in place of "Wipe Disk"; "View Data", "Refresh"
    // and "Settings" are off until it ends.
    void jobStarted();
    // It ended, however: the idle toolbar.
    void jobEnded();
    // "Wipe Disk" and "View Data" need a selected drive.
    void setDriveSelected(bool selected) { m_driveSelected = selected; }
    bool driveSelected() const { return m_driveSelected; }

    // Single writes, as the wipe display's steps make them.
    void setStartVisible(bool visible) { m_requested.startVisible = visible; }
    void setStartEnabled(bool enabled) { m_requested.startEnabled = enabled; }
    void setStopVisible(bool visible) { m_requested.stopVisible = visible; }
    void setVerifyEnabled(bool enabled) { m_requested.verifyEnabled = enabled; }
    void setRefreshEnabled(bool enabled) { m_requested.refreshEnabled = enabled; }
    void setOptionsEnabled(bool enabled) { m_requested.optionsEnabled = enabled; }

    // What the job asked for.
    const ToolbarState &requested() const { return m_requested; }
    // What the toolbar shows: the request, with the selection applied.
    ToolbarState shown() const;

private:
    ToolbarState m_requested;
    bool m_driveSelected = false;
};

} // namespace oblivo
