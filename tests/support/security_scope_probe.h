// What security scopes this machine gives a test program, found out once per program. The Linux
// layer always makes scoped bookmarks and starts access on the URLs resolved from them. On a Mac
// they are promised to sandboxed applications, and a test program runs outside the App Sandbox:
// macOS 26 refuses to make a security-scoped bookmark for such a program at all, and an earlier
// macOS may make one whose access does not start. Two questions, then: a case that needs a made
// bookmark is passed over where none can be made, and only the assertions that need a started
// scope are passed over where scopes do not start. The rest (pairing, counts, plain URLs never
// started, rows that need no scope) is checked everywhere.
#pragma once

// True when a security-scoped bookmark of a folder can be made here. When it cannot, says on
// standard output that `needed_for` is passed over, and why.
bool ScopedBookmarksCanBeMade(const char* needed_for);

// True when a URL resolved from a security-scoped bookmark starts access here (false, too, where
// no such bookmark can be made). When it does not, says on standard output that the assertions
// about `needed_for` are passed over, and why.
bool SecurityScopesStart(const char* needed_for);
