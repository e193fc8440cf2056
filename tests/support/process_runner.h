// Runs a real program for process-level tests: arguments and environment in, standard input
// written, standard output and error collected with time limits, signals, a bounded wait, and a
// kill on time-out or when the runner goes out of scope. Also a self-removing temporary folder
// and a free loopback UDP port.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace testsupport {

class ProcessRunner {
public:
	ProcessRunner() = default;
	~ProcessRunner(); // kills (SIGKILL) and reaps a process still running
	ProcessRunner( const ProcessRunner & ) = delete;
	ProcessRunner &operator=( const ProcessRunner & ) = delete;

	// Starts program with args (argv[0] is the program itself). env entries are set on top of
	// the runner's own environment (an empty value sets an empty variable); cwd empty keeps the
	// current folder. False when the program could not be started (see Error()).
	bool Start( const std::string &program, const std::vector<std::string> &args,
		const std::map<std::string, std::string> &env = {}, const std::string &cwd = "" );

	pid_t Pid() const { return pid_; }
	bool Running();

	// Writes text to the program's standard input; false when it is closed or the program gone.
	bool Write( const std::string &text );
	void CloseStdin();

	// Collects output until needle appears in standard output (or standard error with
	// fromStderr), the program ends or timeoutMs passes; true when it appeared.
	bool WaitForOutput( const std::string &needle, int timeoutMs, bool fromStderr = false );
	// Everything collected so far (collects what is pending first).
	const std::string &Stdout();
	const std::string &Stderr();

	bool Signal( int sig );
	// Waits for the program to end; true when it ended within timeoutMs. Collects output meanwhile.
	bool Wait( int timeoutMs );
	// Wait, and on time-out SIGKILL and reap it; true when it ended by itself in time.
	bool WaitOrKill( int timeoutMs );
	void Kill();

	bool Exited() const { return reaped_ && exitedNormally_; }
	int ExitCode() const { return exitCode_; }         // valid when Exited()
	int TermSignal() const { return termSignal_; }     // signal that ended it, else 0
	const std::string &Error() const { return error_; }

private:
	void Pump( int timeoutMs );
	void CloseFds();
	bool Reap( bool block );

	pid_t pid_ = -1;
	int stdinFd_ = -1, stdoutFd_ = -1, stderrFd_ = -1;
	std::string out_, err_, error_;
	bool reaped_ = false, exitedNormally_ = false;
	int exitCode_ = -1, termSignal_ = 0;
};

// A fresh folder under the system's temporary folder, removed with its contents at destruction,
// or at the program's exit for one never destroyed; a death test's child names its folder after
// its parent, which removes it at exit.
class TempDir {
public:
	explicit TempDir( const char *prefix = "ardvex-test" );
	~TempDir();
	TempDir( const TempDir & ) = delete;
	TempDir &operator=( const TempDir & ) = delete;
	const std::string &Path() const { return path_; }

private:
	std::string path_;
};

// A UDP port on 127.0.0.1 that was free when asked (bound and released at once).
int FreeUdpPort();

// The environment a process-level test gives the program: HOME and XDG_DATA_HOME in home.
std::map<std::string, std::string> TestEnvironment( const std::string &home );
// The same for a client, whose window loads the GL driver and the X libraries: they are unloaded
// before the sanitizer's exit-time leak scan, where their leaks can no longer be told from ours,
// so that scan is off in the client's process. The pools' own report ("(Leak!)") still shows ours.
std::map<std::string, std::string> ClientTestEnvironment( const std::string &home );

} // namespace testsupport
