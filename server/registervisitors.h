#pragma once
// Start-up registration of the REST persistence: the class-to-resource
// mappings of every visitor module and the 26 visitor groups.
namespace notilo {

// The class-to-resource registrations, module by module; done once.
void RegisterRESTMappings();
// Registers the mappings when not done yet, then every visitor group in order;
// a group registered before is replaced.
void RegisterRESTVisitors();

}  // namespace notilo
