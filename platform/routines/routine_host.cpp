/*
 * Runs routines as a list of entries, each holding a routine and the wait it last yielded.
 * Starting one runs its first step at once; stepRoutines later resumes those whose wait is met and
 * removes the finished ones. A nested routine becomes an entry of its own, and its parent waits on
 * that entry's id. A step can add entries while the list is in use, so references into it must not
 * be kept across one.
 */
#include "platform/routines/routine_host.hpp"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/time/time.hpp"

namespace platform {

RoutineHost::RoutineHost() { _entries.reserve(32); }

RoutineHost::~RoutineHost() {
    // onDestroy clears _registered, so this unregisters only a host that did not go through it.
    if (_registered && Engine::exists()) Engine::current().unregisterRoutineHost(*this);
}

void RoutineHost::awake() {
    Engine::current().registerRoutineHost(*this);
    _registered = true;
}

void RoutineHost::onDestroy() {
    if (_registered) Engine::current().unregisterRoutineHost(*this);
    _registered = false;
    stopAllRoutines();
}

void RoutineHost::startRoutine(Routine routine) {
    if (!routine.valid()) return;
    spawn(std::make_unique<Routine>(std::move(routine)));
}

std::uint64_t RoutineHost::spawn(std::unique_ptr<Routine> routine) {
    Entry entry;
    entry.routine = std::move(routine);
    // Ids start at 1, which leaves 0 free to mean that there is no child.
    entry.id = ++_lastId;
    _entries.push_back(std::move(entry));
    const std::uint64_t id = _entries.back().id;
    if (!advance(_entries.size() - 1)) {
        auto it = std::find_if(_entries.begin(), _entries.end(), [id](const Entry& e) { return e.id == id; });
        // Only marked here, because spawn can run inside the loop of stepRoutines, where erasing
        // would shift the indices.
        if (it != _entries.end()) it->finished = true;
    }
    return id;
}

void RoutineHost::stopAllRoutines() { _entries.clear(); }

bool RoutineHost::isRunning(std::uint64_t id) const {
    return std::any_of(_entries.begin(), _entries.end(),
                       [id](const Entry& e) { return e.id == id && !e.finished; });
}

bool RoutineHost::ready(const Entry& e) const {
    switch (e.waitKind) {
    case Wait::Kind::NextFrame:
        // Needs a strictly later frame, so a routine started during a frame's updates does not
        // step twice in it.
        return Time::frameCount() > e.waitedInFrame;
    case Wait::Kind::GameSeconds:
        return Time::time() >= e.resumeAt;
    case Wait::Kind::RealSeconds:
        return Time::realtimeSinceStartup() >= e.resumeAt;
    case Wait::Kind::Operation:
        return e.operation == nullptr || e.operation->isDone();
    case Wait::Kind::Routine:
        // A child that has finished, was already erased or has id 0 counts as not running.
        // Children sit after their parent in the list, so the parent resumes in the pass after the
        // child ends.
        return !isRunning(e.child);
    }
    return true;
}

bool RoutineHost::advance(std::size_t i) {
    bool more = false;
    try {
        // The step may start routines on this host, which can move the entries: look up by index afterwards.
        Routine* routine = _entries[i].routine.get();
        // The pointer survives growth of the list, since the routine has its own heap allocation.
        more = routine->moveNext();
    } catch (const std::exception& ex) {
        Console::error(std::string("Routine ended by an exception: ") + ex.what());
        // The caller marks the entry finished, so a parent waiting for it resumes as after a
        // normal end.
        return false;
    } catch (...) {
        Console::error("Routine ended by an exception");
        return false;
    }
    if (!more) return false;

    Wait& wait = _entries[i].routine->current();
    const Wait::Kind kind = wait.kind();
    Entry& e = _entries[i];
    e.waitKind = kind;
    e.waitedInFrame = Time::frameCount();
    e.operation = wait.operation();
    if (kind == Wait::Kind::GameSeconds) e.resumeAt = Time::time() + wait.secondsToWait();
    if (kind == Wait::Kind::RealSeconds) e.resumeAt = Time::realtimeSinceStartup() + wait.secondsToWait();
    if (kind == Wait::Kind::Routine) {
        std::unique_ptr<Routine> nested = wait.takeNested();
        const std::uint64_t child = nested && nested->valid() ? spawn(std::move(nested)) : 0;
        // Indexed afresh, because spawn may have reallocated the list and left e dangling.
        _entries[i].child = child;
    }
    return true;
}

void RoutineHost::stepRoutines() {
    // Entries added during this pass have already run their first step, so they wait for the next
    // one.
    const std::size_t count = _entries.size();
    for (std::size_t i = 0; i < count && i < _entries.size(); ++i) {
        if (_entries[i].finished || !ready(_entries[i])) continue;
        if (!advance(i)) _entries[i].finished = true;
    }
    std::erase_if(_entries, [](const Entry& e) { return e.finished; });
}

}  // namespace platform
