#pragma once
// Moving a game between PostgreSQL clusters while trackers serve it, in the steps that
// keep every report stored once (see placement.hpp): the placement says "moving" (the
// trackers answer the game "try again later"), the old home is made inactive (its UPDATE
// waits for every write that saw it active; a tracker behind on the placement then fails
// there), every row of the game, its idempotency keys included, is copied to the new
// cluster with the new home active at epoch + 1 in one transaction, the placement names
// the new cluster and epoch, and the old rows are deleted. A resend of a report stored
// before the move finds its key on the new cluster and is answered as a repeat.

#include "tracker/config/cluster_file.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tracker::placement {

// Moves `gameId` from its cluster to the one named `to`; both must be in `clusters`. Row
// ids are kept (players hold theirs), so the clusters' ids must not meet: give each its
// own range before games move (see the README). On a failure before the placement names
// the new cluster, the game is made active where it was, at its epoch, and nothing is
// left on the new cluster; false with the reason.
bool moveGame(const std::string& placementUrl, const std::vector<ClusterAddress>& clusters,
              std::int32_t gameId, const std::string& to, std::string* error);

}  // namespace tracker::placement
