// Whether security-scoped access can be started on this machine. The Linux layer always starts it
// on a scoped URL. On a Mac, Apple promises startable scopes to sandboxed applications; a test
// program outside the App Sandbox may be refused them. There, only the assertions that need a
// started scope are passed over; the bookkeeping around them (pairing, counts, plain URLs never
// started) is checked everywhere.
#pragma once

// True when a URL resolved from a security-scoped bookmark starts access here (found out once per
// test program). When it does not, says on standard output that the assertions about
// `needed_for` are passed over, and why.
bool SecurityScopesStart(const char* needed_for);
