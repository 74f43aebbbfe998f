// After the data passes, while the fill's files still hold all free space: the free
// entries of every directory, and free file records where the file system keeps them
// (NTFS), are taken by empty files of our own and given back, so that the names and
// small contents of deleted files kept there are overwritten. A full volume lets no
// directory grow (nor the record table), so each takes exactly the room it has free.
#include "engine/wiper.h"

#include "engine/wipe_display.h"

#include <QLocale>
#include <deque>

namespace oblivo {

namespace {

// Longest names first, then shorter ones for the gaps the long ones do not fit.
constexpr int kNameLengths[] = {255, 64, 16, 8};
// A bound for a file system that never says it is full.
constexpr int64_t kMaxEntries = 2000000;

std::string entryName(int length, int64_t n)
{
    std::string name = "~" + std::to_string(n);
    if (int(name.size()) < length)
        name.append(std::size_t(length) - name.size(), 'o');
    return name;
}

} // namespace

bool FreeSpaceWiper::takeFreeEntries(FileHandle dir, int length, std::vector<std::string> &created)
{
    for (;;) {
        if (m_entriesCreated >= kMaxEntries || stopSeen(false))
            return false;
        const std::string name = entryName(length, m_entryCounter++);
        const int rc = m_ops->createEntry(dir, name);
        if (rc != 0)
            return rc != WipeFileOps::kNotSupported; // full, or no name of that length
        created.push_back(name);
        ++m_entriesCreated;
    }
}

void FreeSpaceWiper::overwriteFreeEntries()
{
    m_entriesCreated = 0;
    if (m_root == kNoHandle || !m_ops->keepsRecordsOnDisk(m_root))
        return;
    m_entryCounter = 0;
    auto removeAll = [this](FileHandle dir, std::vector<std::string> &names) {
        for (const std::string &n : names)
            m_ops->removeFile(dir, n);
        names.clear();
    };

    // Every directory of the volume, the root first; links and other volumes are left out.
    std::deque<FileHandle> pending{kNoHandle};
    bool going = true;
    while (!pending.empty()) {
        const FileHandle dir = pending.front() == kNoHandle ? m_root : pending.front();
        const bool own = pending.front() != kNoHandle;
        pending.pop_front();
        if (going) {
            std::vector<std::string> created;
            // The shortest names first: as many files as the directory can index, each
            // taking a free file record where the file system keeps them (NTFS).
            going = takeFreeEntries(dir, 0, created);
            removeAll(dir, created);
            for (const int length : kNameLengths)
                if (!going || !(going = takeFreeEntries(dir, length, created)))
                    break;
            removeAll(dir, created);
            for (const std::string &name : m_ops->listDirectories(dir)) {
                int error = 0;
                const FileHandle sub = m_ops->openDirectory(dir, name, error);
                FileIdentity id;
                if (sub != kNoHandle && m_ops->identify(sub, id) && id.device == m_rootId.device)
                    pending.push_back(sub);
                else if (sub != kNoHandle)
                    m_ops->close(sub);
            }
        }
        if (own)
            m_ops->close(dir);
    }

    if (m_entriesCreated > 0)
        m_display.addTaskLine(QStringLiteral("%1 free directory entries and file records overwritten.")
                                  .arg(QLocale().toString(m_entriesCreated)),
                              0);
}

} // namespace oblivo
