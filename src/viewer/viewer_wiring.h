#pragma once
// Joins the "View Disk Data" window to the main window: drive selections reach its
// drive selector, its decoding fills the information panel, the first show lets it
// follow drive changes, and "View Data" shows it modally.
namespace oblivo {

class TfrmMain;
class TfrmViewDisk;

void connectViewer(TfrmMain &main, TfrmViewDisk &viewer);

} // namespace oblivo
