#pragma once
// The decoding of the drive a raw access component has selected: its identity, and
// sector 0 read through the back end's sector reads of the running family. The cluster
// maximum is always set: the selected volume's last cluster (0 when it has none).
#include "rawdisk/boot_sector_decoder.h"

namespace oblivo {

class ClusterReader;

struct DriveDecoding : BootDecoding {
    bool bootSectorUnreadable = false; // a boot sector was wanted and could not be read
};

DriveDecoding decodeSelectedDrive(const ClusterReader &component);

} // namespace oblivo
