// The tessarea command, from its arguments to its output files.
//
// It stays a host of the plugin: it loads plugin libraries with dlopen,
// creates the algorithm "Tessarea" through orv::PluginLister, hands it the
// tree as an orv::Graph with a DataSet ("discretisation", "weighting",
// "mincells", "cleanup", "glyphs": false unless a layout JSON output asks
// for every property, "fitareas" with --fit), and reads the node properties
// afterwards. Names go into "viewLabel" and leaf weights into "size". The
// ordering by links and the depth colouring are reached through C entry
// points of the loaded library.
//
// Standard output carries only data (-o -); progress, notes and the summary
// line go to standard error, and --quiet silences them. Exit status: 0
// success; 1 bad input data (including not a tree); 2 usage error; 3 a file
// that cannot be read or written (the plugin library included).
#ifndef TESSAREA_TOOL_APP_H
#define TESSAREA_TOOL_APP_H

namespace tessarea {

int runCommand(int argc, char** argv);

}  // namespace tessarea

#endif
