#pragma once

// Search and browse: 10,000 and 100,000 search results, and a browse of 50,000 files, sent
// by a loopback fake server into the core's lists shown in a tree view: rows per second and
// the longest event-loop stall.
void benchSearch();
