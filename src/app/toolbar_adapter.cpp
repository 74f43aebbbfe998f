/*
 * Keeps the toolbar state a job asked for apart from what is shown: shown() copies the request and
 * turns off Wipe Disk and View Data while no drive is selected.
 */
#include "app/toolbar_adapter.h"

namespace oblivo {

void ToolbarAdapter::jobStarted()
{
    m_requested.startVisible = false;
    m_requested.startEnabled = false;
    m_requested.stopVisible = true;
    m_requested.verifyEnabled = false;
    m_requested.refreshEnabled = false;
    m_requested.optionsEnabled = false;
}

void ToolbarAdapter::jobEnded()
{
    // Back to the ToolbarState defaults, dropping every single write made during the job.
    m_requested = ToolbarState{};
}

ToolbarState ToolbarAdapter::shown() const
{
    ToolbarState s = m_requested;
    if (!m_driveSelected) {
        s.startEnabled = false;
        s.verifyEnabled = false;
    }
    return s;
}

} // namespace oblivo
