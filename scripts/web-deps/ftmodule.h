/*
 * The FreeType modules of the browser build: the game's one font is a
 * hinted TrueType file, so the TrueType driver with its bytecode hinting,
 * the SFNT tables and the antialiasing renderer are all it draws with. The
 * other drivers, the autohinter (not used for a font with its own hinting)
 * and the other renderers stay out of the program.
 */

FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )

/* EOF */
