// Reading /proc/self/mountinfo for what it takes to mount a volume again.
#include "platform/linux/mount_line.h"

#include <algorithm>
#include <fstream>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <vector>

namespace oblivo {

namespace {

// mountinfo writes space, tab, newline and backslash as a backslash and three octal digits. For
// example, "\040" decodes to a space. A backslash without three octal digits after it is copied
// unchanged.
std::string unescape(const std::string &field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += char(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

} // namespace

int mountLinesOf(uint64_t device, const std::string &mountPoint, MountLine &found)
{
    std::ifstream in("/proc/self/mountinfo");
    // For a device number with major 8 and minor 17, id is "8:17", compared against the third
    // field.
    const std::string id = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        size_t at = 0;
        // Splits on single spaces and keeps empty fields, so field positions stay fixed.
        while (at <= line.size()) {
            const size_t space = line.find(' ', at);
            f.push_back(line.substr(at, space == std::string::npos ? std::string::npos : space - at));
            if (space == std::string::npos)
                break;
            at = space + 1;
        }
        const auto dash = std::find(f.begin(), f.end(), "-");
        // The optional fields end at a lone "-". At least filesystem type, source and super
        // options must follow it, and at least six fields must come before it.
        if (f.size() < 6 || f[2] != id || dash == f.end() || f.end() - dash < 4)
            continue;
        // Every mount of the device is counted, including bind mounts at other places, before the
        // mount point is compared.
        ++count;
        if (unescape(f[4]) != mountPoint)
            continue;
        // If several lines match the mount point, the last one read is what found holds.
        found.type = dash[1];
        found.source = unescape(dash[2]);
        found.superOptions.clear();
        for (size_t from = 0; from <= dash[3].size();) {
            size_t comma = dash[3].find(',', from);
            if (comma == std::string::npos)
                comma = dash[3].size();
            const std::string o = dash[3].substr(from, comma - from);
            // rw and ro are dropped from the super options; read-only is carried by MS_RDONLY from
            // the per-mount options instead.
            if (!o.empty() && o != "rw" && o != "ro")
                found.superOptions += (found.superOptions.empty() ? "" : ",") + o;
            from = comma + 1;
        }
        static const std::pair<const char *, unsigned long> kFlags[] = {
            {"ro", MS_RDONLY}, {"nosuid", MS_NOSUID}, {"nodev", MS_NODEV}, {"noexec", MS_NOEXEC},
            {"noatime", MS_NOATIME}, {"nodiratime", MS_NODIRATIME}, {"relatime", MS_RELATIME},
            {"strictatime", MS_STRICTATIME}, {"sync", MS_SYNCHRONOUS}, {"dirsync", MS_DIRSYNC}};
        found.flags = 0;
        // The sixth field holds the per-mount options; names not in kFlags add no flag.
        for (size_t from = 0; from <= f[5].size();) {
            size_t comma = f[5].find(',', from);
            if (comma == std::string::npos)
                comma = f[5].size();
            const std::string o = f[5].substr(from, comma - from);
            for (const auto &[name, flag] : kFlags)
                if (o == name)
                    found.flags |= flag;
            from = comma + 1;
        }
    }
    return count;
}

} // namespace oblivo
