// Process runner for process-level tests: fork and exec with pipes, output collected by poll.
#include <random>
#include "process_runner.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char **environ;

namespace testsupport {

using Clock = std::chrono::steady_clock;

static int MsLeft( Clock::time_point deadline ) {
	auto left = std::chrono::duration_cast<std::chrono::milliseconds>( deadline - Clock::now() ).count();
	return left > 0 ? (int)left : 0;
}

ProcessRunner::~ProcessRunner() {
	Kill();
	CloseFds();
}

bool ProcessRunner::Start( const std::string &program, const std::vector<std::string> &args,
	const std::map<std::string, std::string> &env, const std::string &cwd ) {
	if( pid_ != -1 ) {
		error_ = "already started";
		return false;
	}
	int in[2], out[2], err[2];
	if( pipe2( in, O_CLOEXEC ) || pipe2( out, O_CLOEXEC ) || pipe2( err, O_CLOEXEC ) ) {
		error_ = std::string( "pipe: " ) + strerror( errno );
		return false;
	}

	// everything the child needs is built before fork: only async-signal-safe calls after it
	std::vector<std::string> argStore;
	argStore.push_back( program );
	argStore.insert( argStore.end(), args.begin(), args.end() );
	std::vector<char *> argv;
	for( auto &a : argStore )
		argv.push_back( a.data() );
	argv.push_back( nullptr );

	std::map<std::string, std::string> merged;
	for( char **e = environ; *e; e++ ) {
		const char *eq = strchr( *e, '=' );
		if( eq )
			merged[std::string( *e, eq - *e )] = eq + 1;
	}
	for( auto &kv : env )
		merged[kv.first] = kv.second;
	std::vector<std::string> envStore;
	for( auto &kv : merged )
		envStore.push_back( kv.first + "=" + kv.second );
	std::vector<char *> envp;
	for( auto &e : envStore )
		envp.push_back( e.data() );
	envp.push_back( nullptr );

	pid_t pid = fork();
	if( pid < 0 ) {
		error_ = std::string( "fork: " ) + strerror( errno );
		return false;
	}
	if( pid == 0 ) {
		dup2( in[0], STDIN_FILENO );
		dup2( out[1], STDOUT_FILENO );
		dup2( err[1], STDERR_FILENO );
		if( !cwd.empty() && chdir( cwd.c_str() ) != 0 )
			_exit( 126 );
		execve( program.c_str(), argv.data(), envp.data() );
		_exit( 127 );
	}
	close( in[0] );
	close( out[1] );
	close( err[1] );
	pid_ = pid;
	stdinFd_ = in[1];
	stdoutFd_ = out[0];
	stderrFd_ = err[0];
	fcntl( stdoutFd_, F_SETFL, O_NONBLOCK );
	fcntl( stderrFd_, F_SETFL, O_NONBLOCK );
	signal( SIGPIPE, SIG_IGN ); // a write to a program that has gone must fail, not kill the test
	return true;
}

void ProcessRunner::CloseFds() {
	for( int *fd : { &stdinFd_, &stdoutFd_, &stderrFd_ } ) {
		if( *fd != -1 ) {
			close( *fd );
			*fd = -1;
		}
	}
}

// Reads whatever is ready on the two pipes, waiting up to timeoutMs for the first bytes.
void ProcessRunner::Pump( int timeoutMs ) {
	struct pollfd fds[2];
	int n = 0;
	if( stdoutFd_ != -1 )
		fds[n++] = { stdoutFd_, POLLIN, 0 };
	if( stderrFd_ != -1 )
		fds[n++] = { stderrFd_, POLLIN, 0 };
	if( !n ) {
		if( timeoutMs > 0 )
			usleep( (useconds_t)std::min( timeoutMs, 10 ) * 1000 );
		return;
	}
	if( poll( fds, n, timeoutMs ) <= 0 )
		return;
	for( int i = 0; i < n; i++ ) {
		if( !fds[i].revents )
			continue;
		int *fd = fds[i].fd == stdoutFd_ ? &stdoutFd_ : &stderrFd_;
		std::string &into = fd == &stdoutFd_ ? out_ : err_;
		char buf[4096];
		for( ;; ) {
			ssize_t got = read( *fd, buf, sizeof( buf ) );
			if( got > 0 ) {
				into.append( buf, (size_t)got );
				continue;
			}
			if( got == 0 || ( errno != EAGAIN && errno != EINTR ) ) {
				close( *fd );
				*fd = -1;
			}
			break;
		}
	}
}

bool ProcessRunner::Reap( bool block ) {
	if( pid_ == -1 || reaped_ )
		return reaped_;
	int status = 0;
	pid_t r = waitpid( pid_, &status, block ? 0 : WNOHANG );
	if( r != pid_ )
		return false;
	reaped_ = true;
	if( WIFEXITED( status ) ) {
		exitedNormally_ = true;
		exitCode_ = WEXITSTATUS( status );
	} else if( WIFSIGNALED( status ) ) {
		termSignal_ = WTERMSIG( status );
	}
	return true;
}

bool ProcessRunner::Running() {
	return pid_ != -1 && !Reap( false );
}

bool ProcessRunner::Write( const std::string &text ) {
	if( stdinFd_ == -1 )
		return false;
	size_t done = 0;
	while( done < text.size() ) {
		ssize_t n = write( stdinFd_, text.data() + done, text.size() - done );
		if( n < 0 ) {
			if( errno == EINTR )
				continue;
			return false;
		}
		done += (size_t)n;
	}
	return true;
}

void ProcessRunner::CloseStdin() {
	if( stdinFd_ != -1 ) {
		close( stdinFd_ );
		stdinFd_ = -1;
	}
}

bool ProcessRunner::WaitForOutput( const std::string &needle, int timeoutMs, bool fromStderr ) {
	auto deadline = Clock::now() + std::chrono::milliseconds( timeoutMs );
	const std::string &hay = fromStderr ? err_ : out_;
	for( ;; ) {
		if( hay.find( needle ) != std::string::npos )
			return true;
		int left = MsLeft( deadline );
		bool open = ( fromStderr ? stderrFd_ : stdoutFd_ ) != -1;
		if( !left || ( !open && !Running() ) )
			return hay.find( needle ) != std::string::npos;
		Pump( std::min( left, 50 ) );
	}
}

const std::string &ProcessRunner::Stdout() {
	Pump( 0 );
	return out_;
}

const std::string &ProcessRunner::Stderr() {
	Pump( 0 );
	return err_;
}

bool ProcessRunner::Signal( int sig ) {
	if( pid_ == -1 || reaped_ )
		return false;
	return kill( pid_, sig ) == 0;
}

bool ProcessRunner::Wait( int timeoutMs ) {
	auto deadline = Clock::now() + std::chrono::milliseconds( timeoutMs );
	while( !Reap( false ) ) {
		int left = MsLeft( deadline );
		if( !left )
			return false;
		Pump( std::min( left, 20 ) );
	}
	// the pipes may still hold the last output; they end once the program is gone
	auto drain = Clock::now() + std::chrono::milliseconds( 1000 );
	while( ( stdoutFd_ != -1 || stderrFd_ != -1 ) && MsLeft( drain ) )
		Pump( std::min( MsLeft( drain ), 50 ) );
	return true;
}

bool ProcessRunner::WaitOrKill( int timeoutMs ) {
	if( Wait( timeoutMs ) )
		return true;
	Kill();
	return false;
}

void ProcessRunner::Kill() {
	if( pid_ == -1 || reaped_ )
		return;
	kill( pid_, SIGKILL );
	Reap( true );
	Pump( 0 );
}

// The trees this process made and has not removed yet. A program that never destroys its tree
// (a fuzz target's environment lives as long as the program) has them removed at its exit; a
// forked child leaves its parent's trees alone.
static std::vector<std::string> *liveTrees;
static pid_t liveTreesOwner;

// A death test's child runs the test again in a fresh process and ends it with _exit, so its
// trees outlive it: their names carry the parent's process id and the parent removes them at
// its own exit.
static std::string ChildTreeMark( pid_t parent ) {
	return "-child" + std::to_string( parent ) + "-";
}

static void TempDir_RemoveAtExit( void ) {
	if( getpid() != liveTreesOwner )
		return;
	std::error_code ec;
	for( const std::string &path : *liveTrees )
		std::filesystem::remove_all( path, ec );
	liveTrees->clear();
	const std::string mark = ChildTreeMark( getpid() );
	std::vector<std::filesystem::path> children;
	for( std::filesystem::directory_iterator it( std::filesystem::temp_directory_path( ec ), ec ), end; !ec && it != end;
		 it.increment( ec ) ) {
		if( it->path().filename().string().find( mark ) != std::string::npos )
			children.push_back( it->path() );
	}
	for( const auto &child : children )
		std::filesystem::remove_all( child, ec );
}

TempDir::TempDir( const char *prefix ) {
	std::string name( prefix );
	if( !GTEST_FLAG_GET( internal_run_death_test ).empty() )
		name += ChildTreeMark( getppid() );
	else
		name += "-";
	std::string tmpl = ( std::filesystem::temp_directory_path() / ( name + "XXXXXX" ) ).string();
	std::vector<char> buf( tmpl.begin(), tmpl.end() );
	buf.push_back( '\0' );
	if( mkdtemp( buf.data() ) )
		path_ = buf.data();
	if( !liveTrees ) {
		liveTrees = new std::vector<std::string>;
		liveTreesOwner = getpid();
		atexit( TempDir_RemoveAtExit );
	}
	if( !path_.empty() && getpid() == liveTreesOwner )
		liveTrees->push_back( path_ );
}

TempDir::~TempDir() {
	if( !path_.empty() ) {
		std::error_code ec;
		std::filesystem::remove_all( path_, ec );
		if( liveTrees && getpid() == liveTreesOwner )
			liveTrees->erase( std::remove( liveTrees->begin(), liveTrees->end(), path_ ), liveTrees->end() );
	}
}

// Whether a UDP socket can bind the port on the loopback address of the family.
static bool UdpPortBinds( int family, int port ) {
	const int s = socket( family, SOCK_DGRAM, 0 );
	if( s < 0 )
		return family == AF_INET6;  // a machine without IPv6: the server opens IPv4 alone
	bool ok;
	if( family == AF_INET ) {
		sockaddr_in addr {};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl( INADDR_LOOPBACK );
		addr.sin_port = htons( (uint16_t)port );
		ok = bind( s, (sockaddr *)&addr, sizeof( addr ) ) == 0;
	} else {
		sockaddr_in6 addr {};
		addr.sin6_family = AF_INET6;
		addr.sin6_addr = in6addr_loopback;
		addr.sin6_port = htons( (uint16_t)port );
		ok = bind( s, (sockaddr *)&addr, sizeof( addr ) ) == 0 || errno == EADDRNOTAVAIL;
	}
	close( s );
	return ok;
}

int FreeUdpPort() {
	// Ports below the kernel's ephemeral range (32768 and up on Linux): a port the kernel hands out
	// for port 0 could go to another test's client socket before this test's server binds it.
	static std::mt19937 pick( std::random_device{}() ^ (unsigned)getpid() );
	std::uniform_int_distribution<int> range( 20000, 32000 );
	for( int tries = 0; tries < 200; tries++ ) {
		const int port = range( pick );
		if( UdpPortBinds( AF_INET, port ) && UdpPortBinds( AF_INET6, port ) )
			return port;
	}
	return -1;
}

std::map<std::string, std::string> TestEnvironment( const std::string &home ) {
	return { { "HOME", home }, { "XDG_DATA_HOME", home + "/.local/share" } };
}

std::map<std::string, std::string> ClientTestEnvironment( const std::string &home ) {
	std::map<std::string, std::string> env = TestEnvironment( home );
	const char *asan = getenv( "ASAN_OPTIONS" );
	env["ASAN_OPTIONS"] = std::string( asan && asan[0] ? asan : "" ) + ( asan && asan[0] ? ":" : "" ) + "detect_leaks=0";
	return env;
}

} // namespace testsupport
