#pragma once

// Ends the process at once with the given status: no destructor runs and the
// event loop is not returned to. The kernel releases the instance lock. Output
// streams are flushed first; the browser engine's own teardown is skipped on
// purpose, as a plain exit() would run it from inside a slot.
[[noreturn]] void exitAtOnce(int status);
