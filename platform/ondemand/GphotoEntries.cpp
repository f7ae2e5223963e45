// The camera library's functions that the camera back-ends call. Without the library every
// call answers GP_ERROR_NOT_SUPPORTED, so no camera is found and none can be opened.
#include <gphoto2/gphoto2.h>

#include "platform/ondemand/OnDemandEntry.h"

// Defines the camera library's functions under their own names, each passing its call on to the
// address that CameraLibrary().Find gives for that name. This macro serves the functions that
// return int, where one negative code fits as the failure. The others use LUMBRA_ON_DEMAND
// directly and name their own: null for a new context, GP_CONTEXT_FEEDBACK_CANCEL for
// gp_context_cancel, a fixed text for gp_result_as_string, and nothing for the void ones. Each
// function keeps the address it found in a static local, null included, so a failed lookup is not
// tried again. The failure answer also covers a library that opens but lacks that one function.
#define LUMBRA_CAMERA_ENTRY(name, params, args) \
    LUMBRA_ON_DEMAND(CameraLibrary, int, name, params, args, GP_ERROR_NOT_SUPPORTED)

// On failure only the code comes back: an out parameter such as *list here is left as the caller
// had it, so the result must be checked before the pointer is used. Functions whose result is a
// number, such as gp_list_count or gp_abilities_list_lookup_model, answer the same negative code,
// which cannot be taken for a count or an index. Parameters and arguments each stand in
// parentheses so that their commas stay inside one macro argument; both must keep the same order.
// For this entry the call becomes entry(list), with "gp_abilities_list_new" as the name looked up.
LUMBRA_CAMERA_ENTRY(gp_abilities_list_new, (CameraAbilitiesList * *list), (list))
LUMBRA_CAMERA_ENTRY(gp_abilities_list_free, (CameraAbilitiesList * list), (list))
LUMBRA_CAMERA_ENTRY(gp_abilities_list_load, (CameraAbilitiesList * list, GPContext* context),
                    (list, context))
LUMBRA_CAMERA_ENTRY(gp_abilities_list_detect,
                    (CameraAbilitiesList * list, GPPortInfoList* ports, CameraList* found,
                     GPContext* context),
                    (list, ports, found, context))
LUMBRA_CAMERA_ENTRY(gp_abilities_list_lookup_model, (CameraAbilitiesList * list, const char* model),
                    (list, model))
LUMBRA_CAMERA_ENTRY(gp_abilities_list_get_abilities,
                    (CameraAbilitiesList * list, int index, CameraAbilities* abilities),
                    (list, index, abilities))

LUMBRA_CAMERA_ENTRY(gp_camera_new, (Camera * *camera), (camera))
LUMBRA_CAMERA_ENTRY(gp_camera_unref, (Camera * camera), (camera))
LUMBRA_CAMERA_ENTRY(gp_camera_init, (Camera * camera, GPContext* context), (camera, context))
LUMBRA_CAMERA_ENTRY(gp_camera_exit, (Camera * camera, GPContext* context), (camera, context))
LUMBRA_CAMERA_ENTRY(gp_camera_set_abilities, (Camera * camera, CameraAbilities abilities),
                    (camera, abilities))
LUMBRA_CAMERA_ENTRY(gp_camera_set_port_info, (Camera * camera, GPPortInfo info), (camera, info))
LUMBRA_CAMERA_ENTRY(gp_camera_get_summary,
                    (Camera * camera, CameraText* summary, GPContext* context),
                    (camera, summary, context))
LUMBRA_CAMERA_ENTRY(gp_camera_get_storageinfo,
                    (Camera * camera, CameraStorageInformation** storages, int* count,
                     GPContext* context),
                    (camera, storages, count, context))
LUMBRA_CAMERA_ENTRY(gp_camera_folder_list_files,
                    (Camera * camera, const char* folder, CameraList* list, GPContext* context),
                    (camera, folder, list, context))
LUMBRA_CAMERA_ENTRY(gp_camera_folder_list_folders,
                    (Camera * camera, const char* folder, CameraList* list, GPContext* context),
                    (camera, folder, list, context))
LUMBRA_CAMERA_ENTRY(gp_camera_file_get,
                    (Camera * camera, const char* folder, const char* file, CameraFileType type,
                     CameraFile* target, GPContext* context),
                    (camera, folder, file, type, target, context))
LUMBRA_CAMERA_ENTRY(gp_camera_file_get_info,
                    (Camera * camera, const char* folder, const char* file, CameraFileInfo* info,
                     GPContext* context),
                    (camera, folder, file, info, context))
LUMBRA_CAMERA_ENTRY(gp_camera_file_delete,
                    (Camera * camera, const char* folder, const char* file, GPContext* context),
                    (camera, folder, file, context))

LUMBRA_ON_DEMAND(CameraLibrary, GPContext*, gp_context_new, (void), (), nullptr)
LUMBRA_ON_DEMAND(CameraLibrary, void, gp_context_unref, (GPContext * context), (context), )
LUMBRA_ON_DEMAND(CameraLibrary, GPContextFeedback, gp_context_cancel, (GPContext * context),
                 (context), GP_CONTEXT_FEEDBACK_CANCEL)
LUMBRA_ON_DEMAND(CameraLibrary, void, gp_context_set_cancel_func,
                 (GPContext * context, GPContextCancelFunc func, void* data),
                 (context, func, data), )
LUMBRA_ON_DEMAND(CameraLibrary, void, gp_context_set_error_func,
                 (GPContext * context, GPContextErrorFunc func, void* data),
                 (context, func, data), )
LUMBRA_ON_DEMAND(CameraLibrary, void, gp_context_set_progress_funcs,
                 (GPContext * context, GPContextProgressStartFunc start,
                  GPContextProgressUpdateFunc update, GPContextProgressStopFunc stop, void* data),
                 (context, start, update, stop, data), )

LUMBRA_CAMERA_ENTRY(gp_file_new, (CameraFile * *file), (file))
LUMBRA_CAMERA_ENTRY(gp_file_new_from_fd, (CameraFile * *file, int fd), (file, fd))
LUMBRA_CAMERA_ENTRY(gp_file_unref, (CameraFile * file), (file))
LUMBRA_CAMERA_ENTRY(gp_file_get_data_and_size,
                    (CameraFile * file, const char** data, unsigned long* size), (file, data, size))

LUMBRA_CAMERA_ENTRY(gp_list_new, (CameraList * *list), (list))
LUMBRA_CAMERA_ENTRY(gp_list_free, (CameraList * list), (list))
LUMBRA_CAMERA_ENTRY(gp_list_count, (CameraList * list), (list))
LUMBRA_CAMERA_ENTRY(gp_list_get_name, (CameraList * list, int index, const char** name),
                    (list, index, name))
LUMBRA_CAMERA_ENTRY(gp_list_get_value, (CameraList * list, int index, const char** value),
                    (list, index, value))

LUMBRA_CAMERA_ENTRY(gp_port_info_list_new, (GPPortInfoList * *list), (list))
LUMBRA_CAMERA_ENTRY(gp_port_info_list_free, (GPPortInfoList * list), (list))
LUMBRA_CAMERA_ENTRY(gp_port_info_list_load, (GPPortInfoList * list), (list))
LUMBRA_CAMERA_ENTRY(gp_port_info_list_lookup_path, (GPPortInfoList * list, const char* path),
                    (list, path))
LUMBRA_CAMERA_ENTRY(gp_port_info_list_get_info,
                    (GPPortInfoList * list, int index, GPPortInfo* info), (list, index, info))

LUMBRA_ON_DEMAND(CameraLibrary, const char*, gp_result_as_string, (int result), (result),
                 "the camera library cannot be loaded")
