#pragma once
// Counts a report as open from the moment its routine is made until the routine is done
// with it or destroyed unrun. A routine's body first runs a frame after it is started, so a
// count taken inside the body would let "every report delivered" hold in between.

#include <utility>

namespace NuvixGM {

class OpenReport {
public:
    explicit OpenReport(int& count) : _count(&count) { ++count; }
    // A routine takes its count into its frame by a move.
    OpenReport(OpenReport&& other) noexcept : _count(std::exchange(other._count, nullptr)) {}
    OpenReport(const OpenReport&) = delete;
    OpenReport& operator=(const OpenReport&) = delete;
    OpenReport& operator=(OpenReport&&) = delete;
    ~OpenReport() {
        if (_count) --*_count;
    }

private:
    int* _count;
};

}  // namespace NuvixGM
