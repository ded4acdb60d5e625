#pragma once

// The saved download list: downloads.dat for 10,000 rows written (text and the atomic file
// replace) and read back with every check, as at each batched save and at start-up.
void benchDownloadState();
