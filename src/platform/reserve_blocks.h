#pragma once
// Free blocks that no file write can reach (the clusters a file system keeps back even
// from root), overwritten through the block device, going by the file system's own
// allocation map. Realisations use the OS API only (no Qt).
//
// Only the volume the caller pinned is written: the frozen file system must be the
// pinned one, the block device opened must be its device, and no block the allocation
// map holds in use is ever written.
#include "platform/wipe_file_ops.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace oblivo {

struct ReserveRequest {
    FileHandle root = kNoHandle; // the volume's root, as checked against the pin (survey)
    std::string mountPoint;      // where it is mounted, to put it back there (write)
    uint64_t pinnedDevice = 0;   // st_dev of the volume the user confirmed
    // The pass buffers in order; each pass goes to every chosen block and is flushed
    // before the next.
    std::vector<const uint8_t *> passes;
    int patternSize = 0;         // bytes of each buffer that make the pattern
    std::function<bool()> stopRequested;
    // A directory at the root whose blocks the survey adds: the directory's own and the
    // mapping blocks of the files in it, which hold names and block lists rather than the
    // pattern once they are freed.
    std::string collectDir;
    // The survey refuses when more than this share of the volume is free: after a fill
    // that means the files stopped for another reason (a quota), not at a reserve.
    double maxFreeShare = 1.0;
};

struct ReserveResult {
    enum class Status { Done, NotApplicable, Refused, Failed, Stopped };
    Status status = Status::NotApplicable;
    std::string message;       // why, for every status but Done
    std::vector<uint64_t> blocks; // survey: the blocks free now, plus those of collectDir
    int64_t blocksWritten = 0; // write: blocks that received every pass
    int64_t journalBytes = 0;  // survey: the size of the internal journal, 0 when none
    int64_t journalBytesLogged = 0; // cycleJournal: pattern bytes sent through the journal
    int64_t blockSize = 0;
    double seconds = 0;        // frozen (survey) or unmounted (write)
};

class ReserveBlockWriter {
public:
    virtual ~ReserveBlockWriter() = default;
    // While the fill's files hold all they could get: the file system is frozen for a
    // moment and its allocation map read. Writes nothing.
    virtual ReserveResult survey(const ReserveRequest &request) = 0;
    // Once the fill's files are gone: the volume is unmounted (a mounted block device
    // takes no writes on every kernel), those of blocks the map marks free get every
    // pass, and the volume is mounted again as it was. The root handle must be closed.
    virtual ReserveResult writeFree(const ReserveRequest &request, const std::vector<uint64_t> &blocks) = 0;
    // With the volume mounted, the root open and the fill's files gone: the journal
    // keeps old copies of directory blocks, names of deleted files among them. Files of
    // our own get extended attributes a block each, rewritten with the last pass until
    // the log has gone round, so that the file system itself writes over every log
    // block. The blocks those attributes took are free again at the end, in blocks:
    // they go to writeFree with the others.
    virtual ReserveResult cycleJournal(const ReserveRequest &request, int64_t journalBytes) = 0;
};

// The operating system's realisation (ext2/3/4 on Linux; nothing elsewhere).
ReserveBlockWriter &systemReserveBlockWriter();

} // namespace oblivo
