// Temporary files that no signal leaves behind.
//
// Guarantees:
//  1. A temporary registered and not yet released is removed when the
//     process gets SIGINT, SIGTERM, SIGHUP or SIGPIPE, which then ends with
//     the exit status 128 + the signal's number (130, 143, 129, 141), as a
//     shell reports a process the signal ended.
//  2. The handlers are installed by the first registration and stay; a
//     signal ignored when they are installed (nohup's SIGHUP) stays ignored.
//  3. The handler is async-signal-safe on any thread: it reads a list that
//     is only ever added to, each entry complete before it is linked in,
//     and calls nothing but unlink() and _exit().
//  4. Release after the file was renamed or removed: a signal in between
//     then unlinks a name that no longer exists, never another file's.
#ifndef TESSAREA_TOOL_TEMPORARIES_H
#define TESSAREA_TOOL_TEMPORARIES_H

#include <string>

namespace tessarea {

struct Temporary;

Temporary* registerTemporary(const std::string& path);
void releaseTemporary(Temporary* temporary);

}  // namespace tessarea

#endif
