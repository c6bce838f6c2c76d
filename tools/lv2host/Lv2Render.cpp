/*
 * Loads an LV2 plug-in through lilv, connects memory to its ports and passes a WAV file through it
 * block by block. open() comes first, since it creates the lilv world, the instance and the
 * buffers that setControl(), input() and runBlock() work on. The instance keeps raw pointers into
 * members of Lv2Render, so these must not move or be resized while it exists. Parameter values
 * travel apart from the audio: open() queues them and the first runBlock() writes them as atoms.
 * Two free functions list a plug-in's writable parameters and rewrite LV2_PATH.
 */
#include "Lv2Render.h"

#include "ExitCodes.h"
#include "WavFile.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>

namespace lv2host
{
namespace
{
constexpr size_t atomBufferBytes = 65536;
} // namespace

// An 8-byte aligned buffer for an atom sequence port.
struct AtomBuffer
{
    // Counted in uint64_t elements for the alignment: 65536 / 8 = 8192 of them.
    std::vector<uint64_t> storage = std::vector<uint64_t>(atomBufferBytes / sizeof(uint64_t));

    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(storage.data()); }
    uint32_t capacity() const { return static_cast<uint32_t>(storage.size() * sizeof(uint64_t)); }
};

// On false, `options` may already be partly filled, so callers must not use it.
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
            // Splits at the first '=': `echo=90` gives symbol `echo` and 90. strtof must have
            // consumed the whole text, so `echo=` and `echo=90x` are refused.
            char* end = nullptr;
            const auto text = value.substr(value.find('=') + 1);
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
    // With argc 7 there is one whole pair and 2 % 2 is 0; with argc 6 a lone name is left over,
    // which the loop skipped, and the parse fails.
    return (argc - 5) % 2 == 0;
}

// The feature carries a pointer back to this object, because LV2's map callback is a plain
// function. A copy would still point at the original, so the map has to stay where it was
// constructed.
UridMap::UridMap()
{
    feature.handle = this;
    feature.map = [](LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*>(handle)->map(uri); };
}

LV2_URID UridMap::map(const char* uri)
{
    const auto found = ids.find(uri);
    if (found != ids.end())
        return found->second;
    // Numbering starts at 1, as LV2 reserves 0 for a failed mapping. Entries are not removed, so
    // size() + 1 is a number not yet given out.
    const auto id = static_cast<LV2_URID>(ids.size() + 1);
    ids.emplace(uri, id);
    return id;
}

// Sets up the forge on the same map the plug-in will be given, so that both sides know a type or
// key by the same number. No plug-in is loaded yet.
Lv2Render::Lv2Render(const RenderOptions& renderOptions) : options(renderOptions)
{
    atomSequence = urids.map(LV2_ATOM__Sequence);
    atomChunk = urids.map(LV2_ATOM__Chunk);
    atomInt = urids.map(LV2_ATOM__Int);
    atomFloat = urids.map(LV2_ATOM__Float);
    patchSet = urids.map(LV2_PATCH__Set);
    patchProperty = urids.map(LV2_PATCH__property);
    patchValue = urids.map(LV2_PATCH__value);
    lv2_atom_forge_init(&forge, &urids.feature);
}

Lv2Render::~Lv2Render()
{
    // The instance goes before the world that its plug-in description belongs to. The port buffers
    // are members, destroyed after this body, so they outlive the instance. Either pointer is null
    // if open() did not get that far.
    if (instance != nullptr)
        lilv_instance_free(instance);
    if (world != nullptr)
        lilv_world_free(world);
}

// Call it once per object; run() does so itself. instantiate() also connects the ports, which has
// to happen before activation.
bool Lv2Render::open(double sampleRate)
{
    if (!instantiate(sampleRate))
        return false;
    lilv_instance_activate(instance);
    pendingSettings = options.settings;
    return true;
}

// Needs a successful open(). Writes into the float the port is connected to, so the plug-in sees
// the value from its next run; an unknown symbol changes nothing.
bool Lv2Render::setControl(const std::string& symbol, float value)
{
    LilvNode* name = lilv_new_string(world, symbol.c_str());
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, name);
    lilv_node_free(name);
    if (port == nullptr)
        return false;
    controls[lilv_port_get_index(plugin, port)] = value;
    return true;
}

// `frames` must not exceed the options' block size, which is the length of the audio buffers.
void Lv2Render::runBlock(uint32_t frames)
{
    // Starts again at the front of the buffer each block, so the previous events are gone. Without
    // pending settings the result is still a valid, empty sequence.
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(atomIn->sequence()), atomIn->capacity());
    LV2_Atom_Forge_Frame sequenceFrame;
    lv2_atom_forge_sequence_head(&forge, &sequenceFrame, 0);
    for (const auto& setting : pendingSettings)
    {
        // A parameter's URI is the plug-in's, a colon and the symbol: `echo` in `urn:a` becomes
        // `urn:a:echo`.
        const auto property = urids.map((options.pluginUri + ":" + setting.symbol).c_str());
        lv2_atom_forge_frame_time(&forge, 0);
        LV2_Atom_Forge_Frame objectFrame;
        lv2_atom_forge_object(&forge, &objectFrame, 0, patchSet);
        lv2_atom_forge_key(&forge, patchProperty);
        lv2_atom_forge_urid(&forge, property);
        lv2_atom_forge_key(&forge, patchValue);
        lv2_atom_forge_float(&forge, setting.value);
        lv2_atom_forge_pop(&forge, &objectFrame);
    }
    lv2_atom_forge_pop(&forge, &sequenceFrame);
    pendingSettings.clear();

    if (atomOut != nullptr)
    {
        // Before a run, the header of an output atom port states the free room, here 65536 - 8 =
        // 65528 bytes. The plug-in writes its own header over it, so it is set again for each
        // block.
        atomOut->sequence()->atom.type = atomChunk;
        atomOut->sequence()->atom.size = atomOut->capacity() - (uint32_t)sizeof(LV2_Atom);
    }
    lilv_instance_run(instance, frames);
}

// The result has as many frames as the input, so whatever the plug-in would still sound afterwards
// is left out. When open() fails it has already printed the reason.
int Lv2Render::run()
{
    Audio audio;
    std::string error;
    if (!readWav(options.input, audio, error))
        return fail(error);
    if (audio.channels.size() > 2)
        return fail("only mono or stereo files are supported");

    // JUCE's LV2 wrapper prepares its processor once, when it is
    // instantiated, so the settings arrive with the first block, as they
    // do from a host restoring a session. Smoothed controls therefore
    // glide from their defaults over the first tens of milliseconds.
    if (!open(audio.sampleRate))
        return exitFailure;

    Audio rendered;
    rendered.sampleRate = audio.sampleRate;
    rendered.channels.assign(audio.channels.size(), std::vector<float>(audio.frames()));
    for (size_t start = 0; start < audio.frames(); start += (size_t)options.blockSize)
    {
        // The last block takes what remains: 1200 frames at block size 512 run as 512, 512 and
        // 176.
        const auto length = std::min<size_t>((size_t)options.blockSize, audio.frames() - start);
        for (size_t i = 0; i < length; ++i)
        {
            // connectPorts() has made sure of two inputs and two outputs. A mono file feeds both
            // inputs, and only the first output is kept.
            inputs[0][i] = audio.channels[0][start + i];
            inputs[1][i] = audio.channels[audio.channels.size() > 1 ? 1 : 0][start + i];
        }
        runBlock(static_cast<uint32_t>(length));
        for (size_t ch = 0; ch < rendered.channels.size(); ++ch)
            std::copy_n(outputs[ch].begin(), length, rendered.channels[ch].begin() + (long)start);
    }
    lilv_instance_deactivate(instance);

    if (!writeWav(options.output, rendered, error))
        return fail(error);
    return exitOk;
}

// Returns the exit code so that run() can report and return in one statement; the bool methods
// ignore it.
int Lv2Render::fail(const std::string& message)
{
    std::cerr << "newtlark-lv2host: " << message << std::endl;
    return exitFailure;
}

bool Lv2Render::instantiate(double sampleRate)
{
    world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, options.pluginUri.c_str());
    plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
    if (plugin == nullptr)
    {
        fail("no plug-in " + options.pluginUri + " on LV2_PATH");
        return false;
    }

    maxBlock = options.blockSize;
    rateOption = static_cast<float>(sampleRate);
    // The minimum is 1 because a file's last block can be short. The zeroed entry ends the list.
    const LV2_Options_Option hostOptions[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), atomInt, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), atomInt, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), atomInt, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_PARAMETERS__sampleRate), sizeof(float), atomFloat, &rateOption },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    // The plug-in may keep the pointer it is given, so the table moves from this local array into
    // a member, which has room for exactly these five entries.
    std::copy(std::begin(hostOptions), std::end(hostOptions), options_);

    mapFeature = { LV2_URID__map, &urids.feature };
    optionsFeature = { LV2_OPTIONS__options, options_ };
    // Carries no data: its presence promises that no run exceeds the maximum block length.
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

// Gives each port memory according to its class, then checks the shape that run() relies on. An
// unknown type does not end the loop, so each such port is reported.
bool Lv2Render::connectPorts()
{
    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);

    const uint32_t portCount = lilv_plugin_get_num_ports(plugin);
    std::vector<float> defaults(portCount, 0.0f);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    // Sized in full before connecting, as the plug-in keeps addresses of single elements; growing
    // it later would leave them dangling.
    controls.assign(portCount, 0.0f);

    bool ok = true;
    for (uint32_t index = 0; index < portCount; ++index)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        const bool isInput = lilv_port_is_a(plugin, port, inputClass);
        if (lilv_port_is_a(plugin, port, audioClass))
        {
            auto& channels = isInput ? inputs : outputs;
            // Growing the outer vector moves the inner ones but not their samples, so addresses
            // already connected stay valid.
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
            // lilv gives NaN for a port without a default; such a port starts at 0.
            controls[index] = std::isnan(defaults[index]) ? 0.0f : defaults[index];
            lilv_instance_connect_port(instance, index, &controls[index]);
        }
        else
        {
            fail("port " + std::to_string(index) + " has a type this host does not know");
            ok = false;
        }
    }

    for (auto* node : { audioClass, atomClass, controlClass, inputClass })
        lilv_node_free(node);

    // An atom output is optional, which is why runBlock() tests for it.
    if (ok && (inputs.size() != 2 || outputs.size() != 2 || atomIn == nullptr))
    {
        fail("expected two audio inputs, two audio outputs and a control atom input");
        ok = false;
    }
    // Control ports the plug-in may leave unconnected still point somewhere.
    return ok;
}

// Reads the plug-in's data in a lilv world of its own, without instantiating it. A plug-in with no
// writable parameters prints nothing and still succeeds.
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
        // The null object is a wildcard, so this finds each value of patch:writable on the
        // plug-in.
        LilvNodes* properties = lilv_world_find_nodes(world, lilv_plugin_get_uri(plugin), writable, nullptr);
        LILV_FOREACH(nodes, i, properties)
        {
            const LilvNode* property = lilv_nodes_get(properties, i);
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
    lilv_node_free(uri);
    lilv_world_free(world);
    return result;
}

// Has to run before a lilv world is loaded, since lilv reads the variable then. With /home/u as
// the current directory, `lv2:/usr/lib/lv2` becomes `/home/u/lv2:/usr/lib/lv2`.
void makeLv2PathAbsolute()
{
    const char* path = std::getenv("LV2_PATH");
    if (path == nullptr)
        return;

    std::string absolute;
    std::string remaining = path;
    while (true)
    {
        const auto colon = remaining.find(':');
        const std::string folder = remaining.substr(0, colon);
        if (!absolute.empty())
            absolute += ':';
        absolute += folder.empty() ? folder : std::filesystem::absolute(folder).lexically_normal().string();
        if (colon == std::string::npos)
            break;
        remaining.erase(0, colon + 1);
    }
    setenv("LV2_PATH", absolute.c_str(), 1);
}
} // namespace lv2host
