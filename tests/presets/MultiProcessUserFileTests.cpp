// Several processes sharing one user preset file, as several hosts with open windows do: each
// saves (and some delete) presets of their own, one is killed with SIGKILL while it writes and
// one is stopped with SIGSTOP while it holds the lock. Every preset a writer reported saved must
// end up in the file exactly once, every one it reported deleted must be gone, and nobody may
// write while the stopped writer holds the lock.
#include "PresetFileFixture.h"

#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// One writer process (tests/presets/writer) and the lines it has printed so far.
class WriterProcess
{
public:
    WriterProcess(const juce::File& file, const juce::String& namePrefix, int rounds, const juce::String& mode,
                  const juce::String& holdMs = {})
        : prefix(namePrefix.toStdString())
    {
        std::vector<std::string> arguments { NEWTLARK_PRESET_WRITER_PATH, file.getFullPathName().toStdString(),
                                             namePrefix.toStdString(), std::to_string(rounds), mode.toStdString() };
        if (holdMs.isNotEmpty())
            arguments.push_back(holdMs.toStdString());
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        output = fds[0];
        ::fcntl(output, F_SETFL, O_NONBLOCK);
    }

    ~WriterProcess()
    {
        if (pid > 0 && !exited)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (output >= 0)
            ::close(output);
    }

    bool started() const { return pid > 0; }

    // Takes in whatever the writer printed and notes whether it has ended.
    void poll()
    {
        char chunk[4096];
        for (ssize_t got; (got = ::read(output, chunk, sizeof(chunk))) > 0;)
            pendingText.append(chunk, (size_t)got);
        for (size_t end; (end = pendingText.find('\n')) != std::string::npos; pendingText.erase(0, end + 1))
            lines.push_back(pendingText.substr(0, end));
        if (!exited && ::waitpid(pid, &status, WNOHANG) == pid)
            exited = true;
    }

    void signal(int number) const { ::kill(pid, number); }

    int count(const std::string& kind) const
    {
        int n = 0;
        for (const auto& line : lines)
            n += line.rfind(kind + " ", 0) == 0 || line == kind ? 1 : 0;
        return n;
    }

    // The last reported change of every preset this writer named: true for saved.
    std::map<std::string, bool> lastReports() const
    {
        std::map<std::string, bool> reports;
        for (const auto& line : lines)
        {
            if (line.rfind("SAVED ", 0) == 0)
                reports[line.substr(6)] = true;
            else if (line.rfind("DELETED ", 0) == 0)
                reports[line.substr(8)] = false;
        }
        return reports;
    }

    bool exitedCleanly() const { return exited && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

    std::string prefix;
    std::vector<std::string> lines;
    bool exited = false;

private:
    pid_t pid = -1;
    int output = -1;
    int status = 0;
    std::string pendingText;
};

// Polls every writer until `done` holds or the time is up; returns whether `done` held.
template <typename Condition> bool pumpUntil(std::vector<WriterProcess*> writers, Condition done, int timeoutMs = 30000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    for (;;)
    {
        for (auto* writer : writers)
            writer->poll();
        if (done())
            return true;
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        ::usleep(1000);
    }
}

using SharedUserFileProcesses = PresetFileTest;

TEST_F(SharedUserFileProcesses, KilledAndFrozenWritersLoseNoReportedPreset)
{
    ASSERT_TRUE(warbler::saveUserPreset(file, userPreset("Seed")).written());

    // A writer stopped while it holds the lock: nobody may write meanwhile.
    WriterProcess frozen(file, "H", 5, "hold", "400");
    ASSERT_TRUE(frozen.started());
    ASSERT_TRUE(pumpUntil({ &frozen }, [&] { return frozen.count("LOCKED") == 1; }));
    frozen.signal(SIGSTOP);
    const auto whileFrozen = file.loadFileAsString();

    WriterProcess a(file, "A", 24, "saveDelete"), b(file, "B", 24, "saveDelete"), c(file, "C", 24, "saveDelete");
    WriterProcess killed(file, "K", 400, "save");
    std::vector<WriterProcess*> all { &frozen, &a, &b, &c, &killed };
    for (auto* writer : all)
        ASSERT_TRUE(writer->started());

    // Give the others time to try; none may get through.
    pumpUntil(
        all, [] { return false; }, 300);
    for (auto* writer : { &a, &b, &c, &killed })
        EXPECT_EQ(writer->count("SAVED"), 0) << writer->prefix << " wrote while the lock was held";
    EXPECT_EQ(file.loadFileAsString(), whileFrozen);
    frozen.signal(SIGCONT);

    // Killed in the middle of its saves (often in the middle of a write).
    ASSERT_TRUE(pumpUntil(all, [&] { return killed.count("SAVED") >= 15; }));
    killed.signal(SIGKILL);

    ASSERT_TRUE(pumpUntil(all, [&] { return frozen.exited && a.exited && b.exited && c.exited && killed.exited; }));
    for (auto* writer : { &frozen, &a, &b, &c })
        EXPECT_TRUE(writer->exitedCleanly()) << writer->prefix;

    // One more write, as the next window's SAVE would, clears what the killed writer left.
    ASSERT_TRUE(warbler::saveUserPreset(file, userPreset("Last")).written());

    std::map<std::string, int> inFile;
    for (const auto& preset : warbler::readUserPresets(file))
        ++inFile[preset.name.toStdString()];
    EXPECT_EQ(inFile["Seed"], 1);
    EXPECT_EQ(inFile["Last"], 1);

    for (auto* writer : all)
        for (const auto& [name, saved] : writer->lastReports())
            EXPECT_EQ(inFile[name], saved ? 1 : 0) << name << (saved ? " reported saved" : " reported deleted");

    // Nothing else: only the killed writer's one unreported save may have landed.
    const auto unreported = "K-" + std::to_string(killed.count("SAVED"));
    for (const auto& [name, count] : inFile)
    {
        EXPECT_LE(count, 1) << name;
        bool reported = name == "Seed" || name == "Last" || name == unreported;
        for (auto* writer : all)
            reported = reported || writer->lastReports().count(name) > 0;
        EXPECT_TRUE(reported) << name << " is in the file but was never saved";
    }

    for (const auto& leftover : filesInFolder())
        EXPECT_EQ(leftover, file) << "left behind: " << leftover.getFileName();
}
} // namespace
