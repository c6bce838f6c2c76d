// newtlark-lv2host: a minimal LV2 host on lilv that renders a WAV file
// through an LV2 plug-in, setting its parameters the way a host does, with
// patch:Set messages on the plug-in's control atom port.
#include "WavFile.h"

#include "ParameterIds.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char* const usage = R"(usage:
  newtlark-lv2host render PLUGIN_URI IN.wav OUT.wav [--set ID=VALUE]... [--block N]
  newtlark-lv2host compare A.wav B.wav TOLERANCE
  newtlark-lv2host params PLUGIN_URI
  newtlark-lv2host bench [--defaults] [--rate HZ] [--block N] [--seconds S]
PLUGIN_URI is looked up on LV2_PATH. ID is a parameter symbol; the parameter's
URI is PLUGIN_URI:ID.
bench runs Newtlark (every feature on, or --defaults) and Calf Tape Simulator
(mechanical 1, magnetical 1, noise 0.1) in one process on one core, block by
block in turn, and reports the cost of each per stereo frame and their ratio.
)";

constexpr int exitOk = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;
// Room for one block's messages. A single setting takes 72 bytes in runBlock(): 8 for the time, 16
// for the object and 24 for each of its two properties.
constexpr size_t atomBufferBytes = 65536;

// urid:map for the plug-in and for our own forge.
class UridMap
{
public:
    UridMap()
    {
        // The plug-in calls back through this pointer, so the object must stay at its address; a
        // copy would still refer to the original.
        feature.handle = this;
        feature.map = [](LV2_URID_Map_Handle handle, const char* uri)
        { return static_cast<UridMap*>(handle)->map(uri); };
    }

    LV2_URID map(const char* uri)
    {
        const auto found = ids.find(uri);
        if (found != ids.end())
            return found->second;
        // Ids start at 1 because 0 stands for no id in LV2. Entries are never removed, so size
        // plus one is a fresh number and a URI keeps its id.
        const auto id = static_cast<LV2_URID>(ids.size() + 1);
        ids.emplace(uri, id);
        return id;
    }

    LV2_URID_Map feature {};

private:
    std::map<std::string, LV2_URID> ids;
};

// An 8-byte aligned buffer for an atom sequence port.
struct AtomBuffer
{
    // Not resized after construction, because connectPorts() hands its address to the plug-in.
    std::vector<uint64_t> storage = std::vector<uint64_t>(atomBufferBytes / sizeof(uint64_t));

    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(storage.data()); }
    uint32_t capacity() const { return static_cast<uint32_t>(storage.size() * sizeof(uint64_t)); }
};

struct Setting
{
    std::string symbol;
    float value = 0.0f;
};

struct RenderOptions
{
    std::string pluginUri, input, output;
    std::vector<Setting> settings;
    int blockSize = 512;
};

// Expects program, command, plug-in URI and the two files in argv[0] to argv[4], then options as
// pairs of name and value.
bool parseRenderOptions(int argc, char** argv, RenderOptions& options)
{
    if (argc < 5)
        return false;
    options.pluginUri = argv[2];
    options.input = argv[3];
    options.output = argv[4];
    for (int i = 5; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--set" && value.find('=') != std::string::npos)
        {
            char* end = nullptr;
            const auto text = value.substr(value.find('=') + 1);
            // strtof leaves `end` at the first character it could not use: at the start for "abc",
            // at the "x" for "3x". Both are refused.
            const float number = std::strtof(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0')
                return false;
            options.settings.push_back({ value.substr(0, value.find('=')), number });
        }
        else if (option == "--block")
            options.blockSize = std::clamp(std::atoi(value.c_str()), 1, 8192);
        else
            return false;
    }
    // The loop steps over pairs, so a lone word at the end has not been looked at. With argc 6 the
    // loop does not run and (6 - 5) % 2 = 1 refuses the line.
    return (argc - 5) % 2 == 0;
}

// Hosts one plug-in instance together with the buffers its ports point to. run() renders a file
// from start to end; the benchmark instead calls open(), then setControl() where needed, then
// fills input() and calls runBlock() for each block. The buffers are sized while the ports are
// connected and must not move while the instance exists.
class Lv2Render
{
public:
    explicit Lv2Render(const RenderOptions& renderOptions) : options(renderOptions)
    {
        atomSequence = urids.map(LV2_ATOM__Sequence);
        atomChunk = urids.map(LV2_ATOM__Chunk);
        atomInt = urids.map(LV2_ATOM__Int);
        atomFloat = urids.map(LV2_ATOM__Float);
        patchSet = urids.map(LV2_PATCH__Set);
        patchProperty = urids.map(LV2_PATCH__property);
        patchValue = urids.map(LV2_PATCH__value);
        // The forge maps its own atom types through the same table the plug-in receives, so both
        // sides agree on the numbers.
        lv2_atom_forge_init(&forge, &urids.feature);
    }

    ~Lv2Render()
    {
        // The instance goes before the world that holds its plug-in's description. The null tests
        // cover an open() that stopped half-way, and the port buffers still exist here because
        // members are destroyed after this body.
        if (instance != nullptr)
            lilv_instance_free(instance);
        if (world != nullptr)
            lilv_world_free(world);
    }

    // Instantiates and activates the plug-in for a sample rate; false (with a message) when it cannot.
    bool open(double sampleRate)
    {
        if (!instantiate(sampleRate))
            return false;
        lilv_instance_activate(instance);
        // runBlock() sends these with its first block and then empties the list; the options keep
        // the original.
        pendingSettings = options.settings;
        return true;
    }

    // Sets an input control port by its symbol.
    bool setControl(const std::string& symbol, float value)
    {
        // Needs a successful open(), which sets the world and the plug-in and sizes `controls`.
        LilvNode* name = lilv_new_string(world, symbol.c_str());
        const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, name);
        lilv_node_free(name);
        if (port == nullptr)
            return false;
        // The plug-in reads this slot through the pointer connected earlier, so the value holds
        // for later blocks until it is set again.
        controls[lilv_port_get_index(plugin, port)] = value;
        return true;
    }

    float* input(size_t channel) { return inputs[channel].data(); }

    // Fills the control input with this block's patch:Set messages and resets
    // the output sequence to its full capacity, then runs the plug-in.
    void runBlock(uint32_t frames)
    {
        // Starts again at the front of the buffer, so the messages of the block before are gone.
        // With nothing pending the plug-in gets an empty sequence.
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(atomIn->sequence()), atomIn->capacity());
        LV2_Atom_Forge_Frame sequenceFrame;
        lv2_atom_forge_sequence_head(&forge, &sequenceFrame, 0);
        for (const auto& setting : pendingSettings)
        {
            const auto property = urids.map((options.pluginUri + ":" + setting.symbol).c_str());
            lv2_atom_forge_frame_time(&forge, 0);
            LV2_Atom_Forge_Frame objectFrame;
            lv2_atom_forge_object(&forge, &objectFrame, 0, patchSet);
            lv2_atom_forge_key(&forge, patchProperty);
            lv2_atom_forge_urid(&forge, property);
            lv2_atom_forge_key(&forge, patchValue);
            lv2_atom_forge_float(&forge, setting.value);
            // Frames close in reverse order of opening, the object before the sequence around it.
            lv2_atom_forge_pop(&forge, &objectFrame);
        }
        lv2_atom_forge_pop(&forge, &sequenceFrame);
        pendingSettings.clear();

        if (atomOut != nullptr)
        {
            // The plug-in replaces this header with that of the sequence it writes, so it is set
            // again before each run. The size leaves out the 8-byte atom header: 65536 - 8 =
            // 65528.
            atomOut->sequence()->atom.type = atomChunk;
            atomOut->sequence()->atom.size = atomOut->capacity() - (uint32_t)sizeof(LV2_Atom);
        }
        lilv_instance_run(instance, frames);
    }

    int run()
    {
        lv2host::Audio audio;
        std::string error;
        if (!lv2host::readWav(options.input, audio, error))
            return fail(error);
        if (audio.channels.size() > 2)
            return fail("only mono or stereo files are supported");

        // JUCE's LV2 wrapper prepares its processor once, when it is
        // instantiated, so the settings arrive with the first block, as they
        // do from a host restoring a session. Smoothed controls therefore
        // glide from their defaults over the first tens of milliseconds.
        if (!open(audio.sampleRate))
            return exitFailure;

        // The result is exactly as long as the input, so sound that rings on after the last input
        // frame is not in it.
        lv2host::Audio rendered;
        rendered.sampleRate = audio.sampleRate;
        rendered.channels.assign(audio.channels.size(), std::vector<float>(audio.frames()));
        for (size_t start = 0; start < audio.frames(); start += (size_t)options.blockSize)
        {
            // The last block may be shorter: 1000 frames at 512 run as 512 and 488. A block thus
            // never exceeds the port buffers.
            const auto length = std::min<size_t>((size_t)options.blockSize, audio.frames() - start);
            for (size_t i = 0; i < length; ++i)
            {
                inputs[0][i] = audio.channels[0][start + i];
                // A mono file feeds both inputs, and its render then takes the first output alone,
                // because `rendered` has one channel as well.
                inputs[1][i] = audio.channels[audio.channels.size() > 1 ? 1 : 0][start + i];
            }
            runBlock(static_cast<uint32_t>(length));
            for (size_t ch = 0; ch < rendered.channels.size(); ++ch)
                std::copy_n(outputs[ch].begin(), length, rendered.channels[ch].begin() + (long)start);
        }
        lilv_instance_deactivate(instance);

        if (!lv2host::writeWav(options.output, rendered, error))
            return fail(error);
        return exitOk;
    }

private:
    static int fail(const std::string& message)
    {
        std::cerr << "newtlark-lv2host: " << message << std::endl;
        return exitFailure;
    }

    bool instantiate(double sampleRate)
    {
        world = lilv_world_new();
        // Reads the bundles on LV2_PATH, which is why main() makes that path absolute beforehand.
        lilv_world_load_all(world);
        LilvNode* uri = lilv_new_uri(world, options.pluginUri.c_str());
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
        if (plugin == nullptr)
        {
            fail("no plug-in " + options.pluginUri + " on LV2_PATH");
            return false;
        }

        // Set before the options and the port buffers, which both take their size from it.
        maxBlock = options.blockSize;
        rateOption = static_cast<float>(sampleRate);
        const LV2_Options_Option hostOptions[] = {
            { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), atomInt, &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), atomInt, &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), atomInt,
              &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_PARAMETERS__sampleRate), sizeof(float), atomFloat, &rateOption },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        // Copied into a member so that the list stays alive after this call, as do the values it
        // points to. The last entry, with key 0 and no value, marks its end, and options_ must
        // have room for every entry including that one.
        std::copy(std::begin(hostOptions), std::end(hostOptions), options_);

        mapFeature = { LV2_URID__map, &urids.feature };
        optionsFeature = { LV2_OPTIONS__options, options_ };
        // Carries no data: its presence promises that no run exceeds the block size given in the
        // options.
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate(plugin, sampleRate, features);
        if (instance == nullptr)
        {
            fail("could not instantiate " + options.pluginUri);
            return false;
        }
        return connectPorts();
    }

    // Gives each port a buffer by its declared class and connects it, then checks that the ports
    // are those run() and runBlock() rely on.
    bool connectPorts()
    {
        LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
        LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
        LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
        LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);

        const uint32_t portCount = lilv_plugin_get_num_ports(plugin);
        std::vector<float> defaults(portCount, 0.0f);
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
        // Sized for the port count before the loop, because the address of a slot goes to the
        // plug-in and a growing vector would move it. The index is the port index, so slots of
        // other kinds of port stay unused.
        controls.assign(portCount, 0.0f);

        bool ok = true;
        for (uint32_t index = 0; index < portCount; ++index)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
            const bool isInput = lilv_port_is_a(plugin, port, inputClass);
            if (lilv_port_is_a(plugin, port, audioClass))
            {
                auto& channels = isInput ? inputs : outputs;
                // A later emplace_back may move the inner vectors, but a moved vector keeps its
                // storage, so addresses handed out before stay valid.
                channels.emplace_back((size_t)maxBlock, 0.0f);
                lilv_instance_connect_port(instance, index, channels.back().data());
            }
            else if (lilv_port_is_a(plugin, port, atomClass))
            {
                auto& buffer = isInput ? atomIn : atomOut;
                buffer = std::make_unique<AtomBuffer>();
                lilv_instance_connect_port(instance, index, buffer->sequence());
            }
            else if (lilv_port_is_a(plugin, port, controlClass))
            {
                // lilv reports a missing default as NaN, which becomes 0 here instead of reaching
                // the plug-in.
                controls[index] = std::isnan(defaults[index]) ? 0.0f : defaults[index];
                lilv_instance_connect_port(instance, index, &controls[index]);
            }
            else
            {
                // The loop goes on, so further unknown ports are reported too and the nodes below
                // are still freed.
                fail("port " + std::to_string(index) + " has a type this host does not know");
                ok = false;
            }
        }

        for (auto* node : { audioClass, atomClass, controlClass, inputClass })
            lilv_node_free(node);

        // run() indexes inputs and outputs 0 and 1 and runBlock() uses atomIn without a test,
        // while atomOut may be absent. Testing `ok` first avoids a second message.
        if (ok && (inputs.size() != 2 || outputs.size() != 2 || atomIn == nullptr))
        {
            fail("expected two audio inputs, two audio outputs and a control atom input");
            ok = false;
        }
        // Control ports the plug-in may leave unconnected still point somewhere.
        return ok;
    }

    RenderOptions options;
    UridMap urids;
    LV2_Atom_Forge forge {};
    LV2_URID atomSequence = 0, atomChunk = 0, atomInt = 0, atomFloat = 0, patchSet = 0, patchProperty = 0,
             patchValue = 0;

    LilvWorld* world = nullptr;
    // Belongs to the world, so it is not freed on its own.
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    // Fixed-width and kept as members: the option list declares them as atom:Int and holds their
    // addresses.
    int32_t maxBlock = 512, minBlock = 1;
    float rateOption = 48000.0f;
    LV2_Options_Option options_[5] {};
    LV2_Feature mapFeature {}, optionsFeature {}, boundedFeature {};

    // One vector per audio port, in the order the plug-in declares them; run() pairs the first two
    // with the file's channels 0 and 1.
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<float> controls;
    std::unique_ptr<AtomBuffer> atomIn, atomOut;
    std::vector<Setting> pendingSettings;
};

int compareFiles(const std::string& first, const std::string& second, double tolerance)
{
    lv2host::Audio a, b;
    std::string error;
    if (!lv2host::readWav(first, a, error) || !lv2host::readWav(second, b, error))
    {
        std::cerr << "newtlark-lv2host: " << error << std::endl;
        return exitFailure;
    }
    if (a.channels.size() != b.channels.size() || a.frames() != b.frames() || a.sampleRate != b.sampleRate)
    {
        std::cerr << "newtlark-lv2host: the files differ in layout (" << a.channels.size() << "x" << a.frames()
                  << " vs " << b.channels.size() << "x" << b.frames() << ")" << std::endl;
        return exitFailure;
    }
    double largest = 0.0, peak = 0.0;
    size_t where = 0;
    for (size_t ch = 0; ch < a.channels.size(); ++ch)
        for (size_t i = 0; i < a.frames(); ++i)
        {
            const double difference = std::abs((double)a.channels[ch][i] - (double)b.channels[ch][i]);
            peak = std::max(peak, std::abs((double)a.channels[ch][i]));
            if (!(difference <= largest))
            {
                largest = difference;
                where = i;
            }
        }
    std::cout << "largest difference " << largest << " at frame " << where << " (peak level " << peak << ")"
              << std::endl;
    // The peak level is taken from the first file. Requiring it to be above zero keeps two silent
    // or empty files from passing as equal: a peak of 0 fails even with a difference of 0.
    return largest <= tolerance && peak > 0.0 ? exitOk : exitFailure;
}
// The parameters a host finds in the plug-in's description: every property
// it declares writable (patch:writable), with its label, one a line.
int listParameters(const std::string& pluginUri)
{
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, pluginUri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    int result = exitFailure;
    if (plugin == nullptr)
    {
        std::cerr << "newtlark-lv2host: no plug-in " << pluginUri << " on LV2_PATH" << std::endl;
    }
    else
    {
        // lilv reads a plug-in's data files only on demand.
        lilv_world_load_resource(world, lilv_plugin_get_uri(plugin));
        LilvNode* writable = lilv_new_uri(world, LV2_PATCH__writable);
        LilvNode* label = lilv_new_uri(world, "http://www.w3.org/2000/01/rdf-schema#label");
        // The null object is a wildcard: it matches each property the plug-in declares as
        // writable.
        LilvNodes* properties = lilv_world_find_nodes(world, lilv_plugin_get_uri(plugin), writable, nullptr);
        LILV_FOREACH(nodes, i, properties)
        {
            const LilvNode* property = lilv_nodes_get(properties, i);
            // A property without a label gives a null name and is printed with an empty second
            // column.
            LilvNode* name = lilv_world_get(world, property, label, nullptr);
            std::cout << lilv_node_as_uri(property) << "\t" << (name != nullptr ? lilv_node_as_string(name) : "")
                      << "\n";
            lilv_node_free(name);
        }
        lilv_nodes_free(properties);
        lilv_node_free(label);
        lilv_node_free(writable);
        result = exitOk;
    }
    // Both outcomes come through here, and the node is freed before the world it came from.
    lilv_node_free(uri);
    lilv_world_free(world);
    return result;
}

// The cost of Newtlark next to a tape peer from the same archive, measured
// in one process on one core, block by block in turn so that both see the
// same machine load.
constexpr const char* newtlarkUri = "urn:oxbend:newtlark";
constexpr const char* peerUri = "http://calf.sourceforge.net/plugins/TapeSimulator";
constexpr const char* peerName = "Calf Tape Simulator";

struct BenchOptions
{
    bool everyFeature = true;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double seconds = 20.0;
};

// The options may come in any order, and one that needs a value but stands last falls through to
// the refusal. Numbers are clamped, not refused: "--block 0" runs with 1 and "--rate 1000" with
// 8000.
bool parseBenchOptions(int argc, char** argv, BenchOptions& options)
{
    for (int i = 2; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--defaults")
            options.everyFeature = false;
        else if (i + 1 < argc && option == "--rate")
            options.sampleRate = std::clamp(std::atof(argv[++i]), 8000.0, 384000.0);
        else if (i + 1 < argc && option == "--block")
            options.blockSize = std::clamp(std::atoi(argv[++i]), 1, 8192);
        else if (i + 1 < argc && option == "--seconds")
            options.seconds = std::clamp(std::atof(argv[++i]), 1.0, 3600.0);
        else
            return false;
    }
    return true;
}

// Keeps this process on the core it started on, so that both plug-ins run on
// the same one (start it under taskset to choose the core).
int pinToCurrentCore()
{
    const int cpu = sched_getcpu();
    if (cpu < 0)
        return -1;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    // Process id 0 means the caller. The core number is what the report prints; -1 says that
    // pinning failed, and the benchmark runs all the same.
    return sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

// Takes a copy because nth_element reorders it. For an even count the upper of the two middle
// values is returned: 1, 2, 3, 4 gives 3.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + (long)(values.size() / 2), values.end());
    return values[values.size() / 2];
}

int benchmark(const BenchOptions& options)
{
    // Done before the plug-ins are created, so threads they start inherit the same core.
    const int cpu = pinToCurrentCore();

    RenderOptions newtlarkOptions;
    newtlarkOptions.pluginUri = newtlarkUri;
    newtlarkOptions.blockSize = options.blockSize;
    if (options.everyFeature)
        // The settings of the project's own benchmark: burn, SQUASH, full width, a glide, memory, ping-pong, both
        // filters, high repeats, synced 1/8.
        newtlarkOptions.settings = {
            { warbler::parameterId::burn, 100.0f },     { warbler::parameterId::squish, 3.0f },
            { warbler::parameterId::width, 100.0f },    { warbler::parameterId::glideUp3, 1.0f },
            { warbler::parameterId::memory, 100.0f },   { warbler::parameterId::pingPong, 1.0f },
            { warbler::parameterId::filterHp, 300.0f }, { warbler::parameterId::filterLp, 5000.0f },
            { warbler::parameterId::echo, 90.0f },      { warbler::parameterId::sync, 3.0f }
        };
    RenderOptions peerOptions;
    peerOptions.pluginUri = peerUri;
    peerOptions.blockSize = options.blockSize;

    Lv2Render newtlark(newtlarkOptions);
    Lv2Render peer(peerOptions);
    if (!newtlark.open(options.sampleRate))
    {
        std::cerr << "newtlark-lv2host: put the built Newtlark LV2 bundle on LV2_PATH" << std::endl;
        return exitFailure;
    }
    if (!peer.open(options.sampleRate))
    {
        std::cerr << "newtlark-lv2host: " << peerName << " (" << peerUri
                  << ") is not installed or not on LV2_PATH; on Debian it comes with the package calf-plugins"
                  << std::endl;
        return exitFailure;
    }
    // These are ordinary control ports, so they are set after open() and stay set, unlike the
    // settings above, which go out as messages with the first block.
    for (const auto& [symbol, value] : { std::pair { "mechanical", 1.0f }, { "magnetical", 1.0f }, { "noise", 0.1f } })
        if (!peer.setControl(symbol, value))
        {
            std::cerr << "newtlark-lv2host: " << peerName << " has no control " << symbol << std::endl;
            return exitFailure;
        }

    // A steady programme signal: a low tone on the left, a higher one on the right. The first two seconds let the
    // repeats build up and are not measured.
    using Clock = std::chrono::steady_clock;
    const auto block = (uint32_t)options.blockSize;
    // With the defaults this is 2 * 48000 / 512 = 187.5, cut to 187 blocks; the measured part is
    // 20 * 48000 / 512 = 1875 blocks.
    const auto warmUpBlocks = (long)(2.0 * options.sampleRate / options.blockSize);
    const auto measuredBlocks = (long)(options.seconds * options.sampleRate / options.blockSize);
    std::vector<double> newtlarkBlocks, peerBlocks;
    double newtlarkTotal = 0.0, peerTotal = 0.0;
    double phase = 0.0;
    for (long b = 0; b < warmUpBlocks + measuredBlocks; ++b)
    {
        // The phase counts frames across blocks, so the tones run on without a jump at block
        // borders.
        for (uint32_t i = 0; i < block; ++i, phase += 1.0)
        {
            const auto left = 0.3f * (float)std::sin(2.0 * M_PI * 220.0 * phase / options.sampleRate);
            const auto right = 0.3f * (float)std::sin(2.0 * M_PI * 331.0 * phase / options.sampleRate);
            // Both get the same samples, written before the clock starts so that making them is
            // not timed.
            for (Lv2Render* plugin : { &newtlark, &peer })
            {
                plugin->input(0)[i] = left;
                plugin->input(1)[i] = right;
            }
        }
        const auto start = Clock::now();
        newtlark.runBlock(block);
        const auto middle = Clock::now();
        peer.runBlock(block);
        const auto end = Clock::now();
        if (b < warmUpBlocks)
            continue;
        // Divided by the frames: a 512-frame block that takes 51200 ns counts as 100 ns per frame.
        const double newtlarkNs = std::chrono::duration<double, std::nano>(middle - start).count() / block;
        const double peerNs = std::chrono::duration<double, std::nano>(end - middle).count() / block;
        newtlarkBlocks.push_back(newtlarkNs);
        peerBlocks.push_back(peerNs);
        newtlarkTotal += newtlarkNs;
        peerTotal += peerNs;
    }

    // The totals add up per-frame costs of equally long blocks, so dividing by the number of
    // blocks gives the mean per frame.
    const double blocks = (double)measuredBlocks;
    std::printf("%.0f Hz, block %d, %.0f s of audio measured on cpu %d; Newtlark %s\n", options.sampleRate,
                options.blockSize, options.seconds, cpu, options.everyFeature ? "every feature on" : "defaults");
    std::printf("%-22s %10s %10s\n", "ns per stereo frame", "mean", "median");
    std::printf("%-22s %10.1f %10.1f\n", "Newtlark", newtlarkTotal / blocks, median(newtlarkBlocks));
    std::printf("%-22s %10.1f %10.1f\n", peerName, peerTotal / blocks, median(peerBlocks));
    // Above 1 the first plug-in costs more than the peer. The second figure is the ratio of the
    // medians, not the median of the ratios per block.
    std::printf("%-22s %10.2f %10.2f\n", "ratio", newtlarkTotal / peerTotal,
                median(newtlarkBlocks) / median(peerBlocks));
    return exitOk;
}
} // namespace

namespace
{
// lilv turns each LV2_PATH folder into a file URI and cannot do that for a relative path (it
// reports an invalid URI, and loading the bundle then crashes), so relative folders are made
// absolute from the current directory first.
void makeLv2PathAbsolute()
{
    const char* path = std::getenv("LV2_PATH");
    // An unset variable is left alone, so lilv falls back on its own default path.
    if (path == nullptr)
        return;

    std::string absolute;
    std::string remaining = path;
    while (true)
    {
        const auto colon = remaining.find(':');
        // Without a further colon, substr takes all that remains and the loop ends below. Run from
        // /work, "lv2:/usr/lib/lv2" becomes "/work/lv2:/usr/lib/lv2".
        const std::string folder = remaining.substr(0, colon);
        if (!absolute.empty())
            absolute += ':';
        // An empty entry stays empty rather than being resolved to a folder.
        absolute += folder.empty() ? folder : std::filesystem::absolute(folder).lexically_normal().string();
        if (colon == std::string::npos)
            break;
        remaining.erase(0, colon + 1);
    }
    setenv("LV2_PATH", absolute.c_str(), 1);
}
} // namespace

int main(int argc, char** argv)
{
    // Has to come before any lilv world loads its bundles.
    makeLv2PathAbsolute();
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "render")
    {
        RenderOptions options;
        if (!parseRenderOptions(argc, argv, options))
        {
            std::cerr << usage;
            return exitUsage;
        }
        // The temporary is destroyed once run() has returned, which frees the plug-in before the
        // program exits.
        return Lv2Render(options).run();
    }
    if (command == "bench")
    {
        BenchOptions options;
        if (!parseBenchOptions(argc, argv, options))
        {
            std::cerr << usage;
            return exitUsage;
        }
        return benchmark(options);
    }
    // The argument count is part of the match, so a wrong count ends at the usage text below.
    if (command == "params" && argc == 3)
        return listParameters(argv[2]);
    // Text that atof cannot read gives a tolerance of 0, which allows no difference at all.
    if (command == "compare" && argc == 5)
        return compareFiles(argv[2], argv[3], std::atof(argv[4]));

    std::cerr << usage;
    return exitUsage;
}
