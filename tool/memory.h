// The memory budget of a run: how much the plugin may plan to take.
//
//  1. parseMemorySize reads --memory's SIZE as parseSize (input_bytes.h)
//     reads one: 512M, 4G, 1TiB. "0" means no limit. Anything else, or a
//     size past a double's integers, is a UsageError naming the text.
//  2. defaultMemoryBudget() is half the memory the system says is available
//     (MemAvailable in /proc/meminfo, else half the physical memory), and at
//     most three quarters of the address-space limit (RLIMIT_AS) when one is
//     set: the plugin's estimate is of resident memory, and the address
//     space holds the libraries and thread stacks too. 0 (no limit) when
//     none of these can be read.
//  3. budgetRefusal(why, keepChains) turns the plugin's refusal for memory
//     (its reason begins "the map would take about") into the command's line,
//     naming the options that lower the need or raise the budget; any other
//     reason comes back empty.
#ifndef TESSAREA_TOOL_MEMORY_H
#define TESSAREA_TOOL_MEMORY_H

#include <string>

namespace tessarea {

double parseMemorySize(const std::string& text);

double defaultMemoryBudget();

std::string budgetRefusal(const std::string& why, bool keepChains);

}  // namespace tessarea

#endif
