#pragma once

// Takes this process, and every process it starts, off the network: a network namespace of
// its own holds only a loopback interface that is down, so no packet of any protocol can leave
// and no name can be looked up. Unprivileged users get it inside a user namespace of their own;
// root directly. Must run while the process has a single thread. False where the kernel allows
// neither (then the engine's own settings are what keeps pages off the network).
bool leaveNetwork();
