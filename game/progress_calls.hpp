#pragma once
// The game's calls into the client: level progress and the first completed
// level. The hub exists once the boot scene's controller has been created; a
// level run without it (tests, tools) has nothing to report to, and the calls
// then do nothing.

namespace skydive {

// NvxGm.PlayerProgress.StartProgress() for the stored progress level.
void startLevelProgress();
// NvxGm.PlayerProgress.StopProgress(status): 1 won, 0 replayed.
void stopLevelProgress(int status);
// NvxFacebookController.ReportFirstLevelCompleted().
void reportFirstLevelCompleted();

}  // namespace skydive
