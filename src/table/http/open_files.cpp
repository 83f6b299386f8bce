// SPDX-License-Identifier: GPL-2.0-or-later
#include "table/http/open_files.h"

#include <sys/resource.h>

#include <algorithm>

namespace cubefall::table::http {

// Fits a wished number of connections to the process's limit on open files, first raising the soft
// limit when it is too low for them and the reserve. When the limit cannot be read, the number
// goes back unchanged.
std::size_t FitConnections(std::size_t connections, std::size_t reserve, std::string& note) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return connections;
    const rlim_t wanted = static_cast<rlim_t>(connections + reserve);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        // `limit` changes only if the system agreed, so the sums below use what really holds.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return connections;
    // A limit of 1024 with a reserve of 64 leaves 960. The test also keeps the subtraction from
    // wrapping, with 16 as the floor.
    const std::size_t fit = limit.rlim_cur > reserve + 16 ? static_cast<std::size_t>(limit.rlim_cur) - reserve : 16;
    note = "the open-file limit is " + std::to_string(limit.rlim_cur) + ": at most " + std::to_string(fit) +
           " connections, not " + std::to_string(connections);
    return fit;
}

}  // namespace cubefall::table::http
