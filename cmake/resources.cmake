# Files carried inside the program, byte for byte. Each group becomes a
# generated source of velmaris_core (see cmake/embed.cmake).
file(GLOB VELMARIS_MIGRATION_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/migrations/*.sql)
if(VELMARIS_MIGRATION_FILES)
  list(SORT VELMARIS_MIGRATION_FILES)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_migrations.cpp)
  velmaris_embed(${out} velmaris::database kEmbeddedMigrations ${PROJECT_SOURCE_DIR}/migrations
                 ${VELMARIS_MIGRATION_FILES})
  target_sources(velmaris_core PRIVATE ${out})
endif()

file(GLOB VELMARIS_BUILTIN_TEMPLATE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/builtin_templates/*.json)
if(VELMARIS_BUILTIN_TEMPLATE_FILES)
  list(SORT VELMARIS_BUILTIN_TEMPLATE_FILES)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_builtin_templates.cpp)
  velmaris_embed(${out} velmaris::templates kEmbeddedBuiltinTemplates
                 ${PROJECT_SOURCE_DIR}/resources/builtin_templates ${VELMARIS_BUILTIN_TEMPLATE_FILES})
  target_sources(velmaris_core PRIVATE ${out})
endif()
