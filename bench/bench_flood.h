#pragma once

// Floods from one hostile server into the real client core and its main window (offscreen):
// 5,000 joins, 5,000 private messages from distinct nicknames, 200,000 notices (with and
// without the debug panel) and joins at three sizes. For each: the drain time, the longest
// event-loop stall and the peak resident memory.
void benchFlood();
