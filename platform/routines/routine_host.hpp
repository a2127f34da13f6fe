#pragma once
// A component that runs routines: the first step at once, every later step in
// the first frame whose time satisfies the wait the routine last yielded.
// Hosts step after the frame's updates; destroying a host ends its routines.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/routines/routine.hpp"
#include "platform/scene/component.hpp"

namespace platform {

class RoutineHost : public Component {
public:
    RoutineHost();
    ~RoutineHost() override;

    void startRoutine(Routine routine);
    void stopAllRoutines();
    std::size_t routineCount() const { return _entries.size(); }

protected:
    void awake() override;
    void onDestroy() override;

private:
    friend class Engine;  // steps the hosts once per frame
    void stepRoutines();

    struct Entry {
        std::unique_ptr<Routine> routine;
        Wait::Kind waitKind = Wait::Kind::NextFrame;
        double resumeAt = 0.0;  // game or real seconds, by waitKind
        std::int64_t waitedInFrame = 0;
        const AsyncOperation* operation = nullptr;
        std::uint64_t child = 0;  // id of the nested routine being waited for
        std::uint64_t id = 0;
        bool finished = false;
    };

    // Runs one step of entry i; false when the routine has ended.
    bool advance(std::size_t i);
    bool ready(const Entry& e) const;
    bool isRunning(std::uint64_t id) const;
    std::uint64_t spawn(std::unique_ptr<Routine> routine);

    std::vector<Entry> _entries;
    std::uint64_t _lastId = 0;
    bool _registered = false;
};

}  // namespace platform
