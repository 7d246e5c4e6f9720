// Settings commands of the native core used by the page.
import { invoke } from '../bridge';

/** Stores the interface and transcript language natively. */
export const setLanguagePreference = (language: string) => invoke<null>('set_language_preference', { language });
