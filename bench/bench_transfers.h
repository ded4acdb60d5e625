#pragma once

// Downloads between two client cores over loopback (GET and SEND), next to a raw socket copy.
void benchTransfers();
// The uploading side, run in a child process of the bench: tavolin_bench --transfers-peer ...
int runTransfersPeer(int argc, char** argv);
