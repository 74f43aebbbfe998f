#pragma once
// Joins the "View Disk Data" window to the main window: each drive the main window shows
// reaches the viewer with its cluster range, and "View Data" shows it modally, as does a
// log line that names a cluster (at that cluster).
namespace oblivo {

class MainWindow;
class ViewDiskWindow;

void connectViewer(MainWindow &main, ViewDiskWindow &viewer);

} // namespace oblivo
