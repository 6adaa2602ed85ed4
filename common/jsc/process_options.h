#pragma once

// Engine options are read from the environment once, when the first engine is made. Every
// program that runs scripts calls this at the start of main, before it starts any thread:
// setenv while another thread reads the environment is undefined behaviour. Idempotent; an
// engine made in a program whose main did not call it (test programs) calls it itself, and
// threads that make their first engines at once wait until every option is set.
namespace tolvo::jsc {

void setProcessOptions();

}  // namespace tolvo::jsc
