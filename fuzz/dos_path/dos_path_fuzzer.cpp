// Fuzzes the DOS path services of the host-folder DOS: any bytes as the paths of make, remove
// and change directory, with drive selections between them, in any order, on C: over the
// fixture's tree of folders, files and host links (inside, outside, absolute, loops) and on D:
// over one of its folders. Checked on every input:
//  - no crash (the sanitizers watch every access);
//  - every failure answers an error on its function's list; 0Eh answers 26 drive letters;
//  - inside the drive, each call changes exactly what its answer allows (remove never takes a
//    folder that held entries; no file or link is created or removed);
//  - no drive's current directory lies outside the drive's own folder;
//  - nothing outside the mounted folder is created or removed: the sentinel beside the mount,
//    the folders above it and the host's root are as they were.
// An input is records ended by LF: a selector byte (modulo 4: make, remove, change, select)
// and the path, which DOS reads up to its first NUL. For select, the first byte names the drive
// by its letter, taken modulo 4 (A: and B: are not mounted; none selects C:).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/dos_path/fixture.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_dos.h"

namespace {

constexpr std::size_t kMaxRecords      = 16;
constexpr std::size_t kCurrentDirBytes = 64;  // 47h's buffer
constexpr uint8_t kDriveLetterCount    = 26;  // what 0Eh answers in AL

constexpr dos::Function kFunctions[]   = {dos::Function::MakeDir, dos::Function::RemoveDir,
                                          dos::Function::ChangeDir, dos::Function::SelectDrive};
constexpr const char* kFunctionNames[] = {"make ", "remove ", "change ", "select "};

void check_current_dirs(dos::HostDos& host, const fuzz::DosPathFixture& fixture,
                        const std::string& context) {
    const struct {
        uint8_t dl;  // 47h numbering: 1 = A:
        const std::filesystem::path& folder;
    } drives[] = {{3, fixture.drive()}, {4, fixture.drive_d()}};
    for (const auto& d : drives) {
        char buffer[kCurrentDirBytes] = {};
        dos::Registers regs;
        regs.set_ah(static_cast<uint8_t>(dos::Function::GetCurrentDir));
        regs.set_dl(d.dl);
        regs.ds_si = buffer;
        host.int21(regs);
        if (regs.carry) fuzz::broken("47h refused a mounted drive", {}, context);
        const std::size_t length = strnlen(buffer, sizeof buffer);
        if (length == sizeof buffer) fuzz::broken("47h's answer has no NUL", {}, context);
        fixture.check_inside(d.folder, std::string_view(buffer, length), context);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static fuzz::DosPathFixture fixture;
    fixture.reset();

    dos::HostDos host;
    host.mount('C', fixture.drive());
    host.mount('D', fixture.drive_d());

    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string log;  // the records so far, for the message of a broken invariant
    for (std::size_t record = 0; record < kMaxRecords && !input.empty(); ++record) {
        const std::size_t cut       = input.find('\n');
        const std::string_view line = input.substr(0, cut);
        input = cut == std::string_view::npos ? std::string_view{} : input.substr(cut + 1);
        if (line.empty()) continue;

        const std::size_t selector   = static_cast<uint8_t>(line[0]) % 4U;
        const dos::Function function = kFunctions[selector];
        const std::string path(line.substr(1));
        log += "\n  " + (kFunctionNames[selector] + fuzz::printable(path));
        const std::string context = " after:" + log;

        dos::Registers regs;
        regs.set_ah(static_cast<uint8_t>(function));
        if (function == dos::Function::SelectDrive) {
            const unsigned letter = path.empty() ? 'C' : static_cast<unsigned char>(path[0]);
            regs.set_dl(static_cast<uint8_t>((letter - 'A') & 3U));
        } else {
            regs.ds_dx = path.c_str();
        }
        host.int21(regs);

        if (function == dos::Function::SelectDrive) {
            if (regs.carry || regs.al() != kDriveLetterCount)
                fuzz::broken("0Eh's answer", {}, context);
            continue;
        }
        if (regs.carry && !fuzz::on_error_list(function, regs.ax))
            fuzz::broken("an error off the list: ", std::to_string(regs.ax), context);
        fixture.check_call(function, !regs.carry, context);
        if (function == dos::Function::ChangeDir && !regs.carry)
            check_current_dirs(host, fixture, context);
    }
    check_current_dirs(host, fixture, " after:" + log);
    fixture.check_outside(" after:" + log);
    return 0;
}
