// A fixture action item with the fields a test sets.
import type { ActionItem } from './model';

export function item(id: string, over: Partial<ActionItem> = {}): ActionItem {
  return {
    id,
    meetingId: null,
    text: id,
    isCompleted: false,
    isFlagged: false,
    priority: 'medium',
    sortOrder: 0,
    createdAt: '2025-03-01T10:00:00Z',
    completedAt: null,
    updatedAt: null,
    dueDate: null,
    ...over,
  };
}
