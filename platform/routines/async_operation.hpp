#pragma once

namespace platform {

// Something a routine can wait for that finishes outside the routine host,
// such as an HTTP request. The routine resumes in the first frame that sees
// isDone() true. The operation must outlive the wait (routines own theirs).
class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;
    virtual bool isDone() const = 0;
};

}  // namespace platform
