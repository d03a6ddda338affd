#pragma once
// The in-memory board: a fixed array of MaxStaff slots and a header.
// Text fields hold Windows-1252 bytes.
#include <array>
#include <cstdint>
#include <string>

namespace velmir {

inline constexpr int MaxStaff = VELMIR_MAX_STAFF;
static_assert(MaxStaff >= 1 && MaxStaff <= 127, "MaxStaff must fit NumReg's signed 8 bits");

inline constexpr std::uint8_t LockOn = 187;      // locked, shown as the character »
inline constexpr std::uint8_t LockOff = 32;      // unlocked, shown as a blank
inline constexpr std::uint8_t LockInvalid = 231; // a lock text other than "187" or "32"

inline constexpr std::size_t NameLimit = 30;
inline constexpr std::size_t PhoneLimit = 20;
inline constexpr std::size_t NoteLimit = 70;
inline constexpr std::size_t InOutLimit = 5;
inline constexpr std::size_t HeaderFieldLimit = 6;

inline constexpr const char* NoResetDate = "19901230";

struct StaffRecord {
    std::string Name = " ";
    std::string Phone = " ";
    std::string Note = " ";
    std::string InOut = " ";
    std::uint8_t Lock = LockOff;
    bool Changed = false; // not stored

    bool sameStoredFields(const StaffRecord& o) const {
        return Name == o.Name && Phone == o.Phone && Note == o.Note && InOut == o.InOut &&
               Lock == o.Lock;
    }
};

struct Board {
    std::array<StaffRecord, MaxStaff> slots; // slot n is slots[n - 1]

    std::string FileTag;
    std::string LastResetDate;
    std::string OldVerID; // the VerID this copy last read or wrote
    int NumReg = 0;       // 0..MaxStaff, always clamped

    StaffRecord& slot(int n) { return slots[static_cast<std::size_t>(n - 1)]; }
    const StaffRecord& slot(int n) const { return slots[static_cast<std::size_t>(n - 1)]; }
};

} // namespace velmir
